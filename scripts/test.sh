#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test with AddressSanitizer and
# UndefinedBehaviorSanitizer (on machines of 4 cores or more, first in a plain build too), then
# runs the fuzz targets side by side for a bounded time each. Exits non-zero on any failure, a
# build that is not up to date right after building (ninja -n) included, and a run that leaves
# the tree otherwise than git status found it (the builds aside).
#   BREV_FUZZ_SECONDS  seconds per fuzz target (0 skips fuzzing). The default scales with the
#                      cores: 20 with 8 or more, proportionally fewer below, never under 5, so a
#                      small machine stays within its CI time.
#   BREV_PLAIN_BUILD   1 also builds and tests without sanitizers (gcc, optimised); the default
#                      is 1 with 4 or more cores and 0 below, where the two builds would not
#                      fit the CI time: the sanitizer build alone runs every test.
# Run by root (as CI runs it), it runs all of that as an account made for the run alone, on a
# copy of the tree, then as root the tests that need root's rights (scripts/lib/test_account.sh).
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bash scripts/test.sh [--help]
Installs what is missing (scripts/setup.sh), then builds and runs every test: in a plain build
(with 4 cores or more), then with AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz
targets side by side, each for a bounded time. Exits non-zero on any failure. Run by root, the
tests run as an account made for the run alone (removed at the end), then root runs those that
need root's rights.
  --help   print this and end
Environment:
  BREV_FUZZ_SECONDS  seconds per fuzz target (0 skips fuzzing; default 5 to 20 by the cores)
  BREV_PLAIN_BUILD   1 also builds and tests without sanitizers, 0 does not (default: 1 with
                     4 cores or more)
EOF
}

. "$(dirname "${BASH_SOURCE[0]}")/lib/terminal.sh"

# The arguments first: nothing is installed or built for a mistyped option.
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    *) echo "test.sh: unknown argument \"$(brev_escaped "$1")\"" >&2; usage >&2; exit 2 ;;
  esac
done

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)
default_fuzz_seconds=$((20 * jobs / 8))
if [ "$default_fuzz_seconds" -gt 20 ]; then default_fuzz_seconds=20; fi
if [ "$default_fuzz_seconds" -lt 5 ]; then default_fuzz_seconds=5; fi
fuzz_seconds=${BREV_FUZZ_SECONDS:-$default_fuzz_seconds}
default_plain_build=1
if [ "$jobs" -lt 4 ]; then default_plain_build=0; fi
plain_build=${BREV_PLAIN_BUILD:-$default_plain_build}
# The Python tests and generators leave no compiled modules in the tree.
export PYTHONDONTWRITEBYTECODE=1

. scripts/lib/build.sh
. scripts/lib/watch.sh
. scripts/lib/test_user.sh
. scripts/lib/fuzz_targets.sh
. scripts/lib/folder_rule.sh
as_root=0
if [ "$(id -u)" = 0 ]; then
  as_root=1
  . scripts/lib/test_account.sh
fi

# A stop (Ctrl+C, SIGTERM, a closed terminal) ends the step under way and everything it started,
# puts back what the run changed, says so and ends the script by that signal (130 after Ctrl+C).
# Every long step runs as a job of the script, so that a stop is seen at once, also one sent to
# the script alone.
run_dir=""
step_pid=""
cleanup() {
  if [ -n "$step_pid" ]; then
    kill -TERM -- "-$step_pid" 2> /dev/null || kill -TERM "$step_pid" 2> /dev/null || true
  fi
  brev_watched_end
  if [ "$as_root" = 1 ]; then brev_account_stop || true; fi
  if [ -n "$run_dir" ]; then
    chmod -R u+rwx "$run_dir" 2> /dev/null || true
    rm -rf "$run_dir"
  fi
}
stopped() {
  trap '' INT TERM HUP
  echo >&2
  echo "test.sh: stopped by SIG$1" >&2
  cleanup
  trap - EXIT "$1"
  kill "-$1" "$$"
  exit $((128 + $(kill -l "$1")))
}
trap cleanup EXIT
for signal in INT TERM HUP; do trap "stopped $signal" "$signal"; done

# Runs "$@" as a job of its own process group and waits for it; its status.
step() {
  set -m
  "$@" &
  step_pid=$!
  set +m
  local status=0
  wait "$step_pid" || status=$?
  step_pid=""
  return "$status"
}

# In the foreground: sudo may ask the terminal for a password.
bash scripts/setup.sh

# The run's own folders: nothing that a session or an earlier run left behind (a recorded
# session folder, the locks in it, a process still holding one) can reach this run, and what the
# tests leave is removed at the end. The temporary folder is open to all as /tmp is (sticky): the
# tests that act as another user reach their files through it. Its name is short, since the
# local sockets of the tests live below it. The run's own logs go into a folder of its alone in it.
# Made by name: only in a temporary folder no other user could change (scripts/lib/folder_rule.sh).
if why=$(brev_folder_refusal "${TMPDIR:-/tmp}"); then
  echo "test.sh: the temporary folder is refused: $(brev_escaped "$why")" >&2
  exit 1
fi
# Named as the rule walked it, without links: what the tests make below it is reached within
# the system's bound of links per lookup, however many led to the temporary folder.
temporary=$(cd -P -- "${TMPDIR:-/tmp}" && pwd -P) || {
  echo "test.sh: the temporary folder cannot be entered: $(brev_escaped "${TMPDIR:-/tmp}")" >&2
  exit 1
}
run_dir=$(mktemp -d "$temporary/brt.XXXXXX")
brev_run_dir=$run_dir
own=$run_dir/own
mkdir -m 700 "$own" "$run_dir/run" "$run_dir/data"
chmod 1777 "$run_dir"
export XDG_RUNTIME_DIR=$run_dir/run XDG_DATA_HOME=$run_dir/data TMPDIR=$run_dir
brev_watch_dir=$own
# Everything is compiled here: a compiler cache left on the machine decides nothing.
export CCACHE_DISABLE=1
stall=900
brev_stall=$stall

if [ "$as_root" = 1 ]; then
  status=0
  brev_tests_as_account "$root" bash scripts/test.sh || status=$?
  brev_account_stop || status=1
  if [ "$status" = 0 ]; then echo "== all tests passed"; fi
  exit "$status"
fi

echo "== as $(id -un) (uid $(id -u)): every test; those that act as other users need root's rights and are skipped"
# The tree as git status finds it, to compare at the end: a test run changes nothing but the builds.
tree_before=""
if [ -d .git ] && git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  tree_before=$(git status --porcelain --untracked-files=all)
fi

# A build step or test that makes no progress is shown (what its processes wait on) and ended
# rather than left to use up the CI time; a build is then run once more, since only the stuck
# step is left to do, and says so.
watched_build() {
  local dir=$1 status=0
  brev_watched "$stall" "the build in $dir" cmake --build "$dir" -j "$jobs" || status=$?
  if [ "$status" = 124 ]; then
    echo "== the build in $dir hung (shown above); building what is left once more"
    status=0
    brev_watched "$stall" "the build in $dir" cmake --build "$dir" -j "$jobs" || status=$?
  fi
  return "$status"
}

# Both builds link with lld, a third cheaper than the default linker over hundreds of test
# programs. The plain build (scripts/lib/build.sh, the one run.sh and the demos use) is lightly
# optimised and without debug information (-O2 -g costs gcc about twice as much on a small
# machine); the sanitizer build keeps line tables for its stack traces. After each build ninja
# must have nothing left to do: a step that is never up to date costs every later build.
link_flags=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
  -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
if [ "$plain_build" = 1 ]; then
  echo "== plain build"
  step brev_configure_plain build
  watched_build build
  brev_check_up_to_date build
  brev_watched "$stall" "the tests of build" \
    brev_run_suite "$own" build --output-on-failure -j "$jobs" --timeout 300
fi

echo "== sanitizer build (clang, ASan + UBSan, fuzz targets)"
step env CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  "${link_flags[@]}" -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DBREV_SANITIZE=ON -DBREV_FUZZ=ON -DBREV_BENCH=OFF
# The programs the build runs (resource and lexicon compilers, test listing) are not checked for
# leaks there: their tests check them. The leak check at exit only costs time in the build.
ASAN_OPTIONS=detect_leaks=0 watched_build build-asan
brev_check_up_to_date build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  brev_watched "$stall" "the tests of build-asan" \
  brev_run_suite "$own" build-asan --output-on-failure -j "$jobs" --timeout 600

if [ "$fuzz_seconds" -gt 0 ] && [ -f build-asan/fuzzers.txt ]; then
  echo "== fuzzing, ${fuzz_seconds}s per target, $jobs at a time (final coverage: edges, features)"
  brev_watched "$stall" "the fuzzing" \
    brev_fuzz_all build-asan/fuzzers.txt "$fuzz_seconds" "$jobs" "$own"
fi

if [ -n "$tree_before" ] || [ -d .git ]; then
  tree_after=$(git status --porcelain --untracked-files=all 2> /dev/null) || tree_after=$tree_before
  if [ "$tree_after" != "$tree_before" ]; then
    echo "test.sh: the run left the tree otherwise than git status found it:" >&2
    diff <(printf '%s\n' "$tree_before") <(printf '%s\n' "$tree_after") | sed -n 's/^> /  /p' >&2
    exit 1
  fi
fi

echo "== all tests passed"
brev_skipped_summary "$own"
