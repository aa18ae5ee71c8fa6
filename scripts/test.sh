#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test with AddressSanitizer and
# UndefinedBehaviorSanitizer (on machines of 4 cores or more, first in a plain build too), then
# runs each fuzz target for a bounded time. Exits non-zero on any failure, a build that is not
# up to date right after building (ninja -n) included.
#   BREV_FUZZ_SECONDS  seconds per fuzz target (0 skips fuzzing). The default scales with the
#                      cores: 20 with 8 or more, proportionally fewer below, never under 5, so a
#                      small machine stays within its CI time.
#   BREV_PLAIN_BUILD   1 also builds and tests without sanitizers (gcc, optimised); the default
#                      is 1 with 4 or more cores and 0 below, where the two builds would not
#                      fit the CI time: the sanitizer build alone runs every test.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bash scripts/test.sh [--help]
Installs what is missing (scripts/setup.sh), then builds and runs every test: in a plain build
(with 4 cores or more), then with AddressSanitizer and UndefinedBehaviorSanitizer, then each
fuzz target for a bounded time. Exits non-zero on any failure.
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

bash scripts/setup.sh
. scripts/lib/build.sh
. scripts/lib/watch.sh
. scripts/lib/test_user.sh

# The run's own folders: nothing that a session or an earlier run left behind (a recorded
# session folder, the locks in it, a process still holding one) can reach this run, and what the
# tests leave is removed at the end. The temporary folder is open to all as /tmp is (sticky): the
# tests that act as another user reach their files through it. Its name is short, since the
# local sockets of the tests live below it.
# Made by name: only in a temporary folder no other user could change (scripts/lib/folder_rule.sh).
. "$(dirname "${BASH_SOURCE[0]}")/lib/folder_rule.sh"
if why=$(brev_folder_refusal "${TMPDIR:-/tmp}"); then
  echo "test.sh: the temporary folder is refused: $(brev_escaped "$why")" >&2
  exit 1
fi
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/brt.XXXXXX")
trap 'chmod -R u+rwx "$run_dir" 2> /dev/null; rm -rf "$run_dir"' EXIT
chmod 1777 "$run_dir"
mkdir -m 700 "$run_dir/run" "$run_dir/data"
export XDG_RUNTIME_DIR=$run_dir/run XDG_DATA_HOME=$run_dir/data TMPDIR=$run_dir
# Everything is compiled here: a compiler cache left on the machine decides nothing.
export CCACHE_DISABLE=1

# A build step or test that makes no progress is shown (what its processes wait on) and ended
# rather than left to use up the CI time; a build is then run once more, since only the stuck
# step is left to do, and says so.
stall=900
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
  brev_configure_plain build
  watched_build build
  brev_check_up_to_date build
  brev_watched "$stall" "the tests of build" \
    brev_run_suite "$run_dir" build --output-on-failure -j "$jobs" --timeout 300
fi

echo "== sanitizer build (clang, ASan + UBSan, fuzz targets)"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug "${link_flags[@]}" \
  -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only \
  -DBREV_SANITIZE=ON -DBREV_FUZZ=ON -DBREV_BENCH=OFF
# The programs the build runs (resource and lexicon compilers, test listing) are not checked for
# leaks there: their tests check them. The leak check at exit only costs time in the build.
ASAN_OPTIONS=detect_leaks=0 watched_build build-asan
brev_check_up_to_date build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  brev_watched "$stall" "the tests of build-asan" \
  brev_run_suite "$run_dir" build-asan --output-on-failure -j "$jobs" --timeout 600

if [ "$fuzz_seconds" -gt 0 ] && [ -f build-asan/fuzzers.txt ]; then
  # Each target starts from a copy of its seeds, with its dictionary when it has one; its line
  # gives the coverage it ended with (edges, features), so that a target that stays shallow
  # shows.
  echo "== fuzzing, ${fuzz_seconds}s per target (final coverage: edges, features)"
  while IFS='|' read -r target corpus dictionary; do
    [ -n "$target" ] || continue
    work=$(mktemp -d)
    cp -r "$corpus"/. "$work"/
    options=()
    if [ -n "$dictionary" ]; then options+=(-dict="$dictionary"); fi
    if ! timeout -k 10 $((fuzz_seconds + 120)) \
      "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=0 "${options[@]}" "$work" 2>"$work.log"; then
      echo "-- $(basename "$target") failed"
      tail -n 60 "$work.log"
      exit 1
    fi
    coverage=$(awk '/DONE +cov:/ { line = ""; for (i = 1; i < NF; ++i)
                       if ($i == "cov:" || $i == "ft:") line = line " " $i " " $(i + 1) }
                    END { print (line == "" ? " (no final status)" : line) }' "$work.log")
    echo "-- $(basename "$target")$coverage"
    rm -rf "$work" "$work.log"
  done < build-asan/fuzzers.txt
fi

echo "== all tests passed"
