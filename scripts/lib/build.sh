# The scripts' one way to build: sourced by run.sh, test.sh and the demos.
#
#   brev_build DIR TARGET...     builds only those targets in the build folder DIR (configured
#                                first when it is not), with every core; a TARGET ending in "?"
#                                is built only when this build has it. Ninja's progress and
#                                errors go to standard error; when everything is up to date
#                                nothing is printed. Fails with ninja's status.
#   brev_configure_plain DIR     configures DIR as the plain build (the one test.sh tests first).
#   brev_check_up_to_date DIR    fails, explaining why, unless ninja has nothing left to do in DIR.
#
# A demo builds what it runs with one line:
#   . "$root/scripts/lib/build.sh" && brev_build "$build" games_demo brev_sample

brev_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$brev_root/scripts/lib/terminal.sh"

# The plain build: lightly optimised, without debug information, linked with lld (a third
# cheaper than the default linker over hundreds of test programs); ccache when the machine has it.
brev_configure_plain() {
  local dir=$1
  local flags=(-DCMAKE_BUILD_TYPE=Release
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
    -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld
    "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG")
  if command -v ccache > /dev/null; then
    flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$brev_root" -B "$dir" -G Ninja "${flags[@]}"
}

brev_build() {
  local dir=$1
  shift
  local targets=() t
  if [ ! -f "$dir/build.ninja" ]; then
    echo "== configuring the build in $(brev_escaped "$dir")" >&2
    local log
    log=$(brev_configure_plain "$dir" 2>&1) || { printf '%s\n' "$log" >&2; return 1; }
  fi
  for t in "$@"; do
    if [ "${t%\?}" != "$t" ]; then
      # An optional target: only when this build defines it.
      (cd "$dir" && ninja -t query "${t%\?}") > /dev/null 2>&1 && targets+=("${t%\?}")
    else
      targets+=("$t")
    fi
  done
  # A dry run first: nothing is printed when nothing is to do.
  local plan
  plan=$(cd "$dir" && ninja -n "${targets[@]}" 2>&1) || { printf '%s\n' "$plan" >&2; return 1; }
  if [ "$(printf '%s\n' "$plan" | tail -n 1)" = "ninja: no work to do." ]; then
    return 0
  fi
  (cd "$dir" && ninja -j "$(nproc)" "${targets[@]}") >&2
}

brev_check_up_to_date() {
  local dir=$1 plan
  plan=$(cd "$dir" && ninja -n 2>&1) || { printf '%s\n' "$plan" >&2; return 1; }
  if [ "$(printf '%s\n' "$plan" | tail -n 1)" = "ninja: no work to do." ]; then
    return 0
  fi
  echo "the build in $(brev_escaped "$dir") is not up to date right after building; ninja explains:" >&2
  (cd "$dir" && ninja -d explain -n 2>&1 | head -n 40) >&2
  return 1
}
