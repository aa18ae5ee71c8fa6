# The scripts' one way to build: sourced by run.sh, test.sh and the demos.
#
#   brev_build DIR TARGET...     builds only those targets in the build folder DIR (configured
#                                first when it is not), with every core; a TARGET ending in "?"
#                                is built only when this build has it. Ninja's progress and
#                                errors go to standard error; when everything is up to date
#                                nothing is printed. Fails with ninja's status. A stop signal
#                                meanwhile (Ctrl+C, SIGTERM, a closed terminal) is a stop, not
#                                a failure: the step under way is stopped and waited for, then
#                                "<script>: stopped by SIGINT" is said and the script ends by
#                                that signal (130 after Ctrl+C in a shell), as the demos do.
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
  brev_plain_cmake_line "$1"
  "${brev_cmake_line[@]}"
}

# The plain build's cmake command for the folder, into the array brev_cmake_line.
brev_plain_cmake_line() {
  brev_cmake_line=(cmake -S "$brev_root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
    -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld
    "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG")
  if command -v ccache > /dev/null; then
    brev_cmake_line+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
}

# The configuration as a step of brev_build: cmake is the job itself, so that a stop reaches it.
brev_configure_job() {
  brev_plain_cmake_line "$1"
  exec "${brev_cmake_line[@]}"
}

# The stop signal that came while brev_build ran, if any, and the step it waits for.
brev_build_stop=""
brev_build_pid=""

# Runs one step of the build ("$@") as a job of the script and waits for it, so that a stop
# signal is seen at once, also one sent to the script alone (kill PID): the step is given the
# signal and waited for (ninja stops what it runs and cleans up). The step's status.
brev_build_step() {
  [ -z "$brev_build_stop" ] || return 1
  "$@" &
  brev_build_pid=$!
  # A stop that came before the step's number was known.
  [ -z "$brev_build_stop" ] || kill "-$brev_build_stop" "$brev_build_pid" 2> /dev/null || true
  local status=0
  wait "$brev_build_pid" || status=$?
  # A stop ends the wait at once: the step is waited for until it has ended.
  while [ -n "$brev_build_stop" ] && kill -0 "$brev_build_pid" 2> /dev/null; do
    wait "$brev_build_pid" || status=$?
  done
  brev_build_pid=""
  return "$status"
}

# After a stop: says so and ends the script by the signal, its EXIT trap run.
brev_build_end_stopped() {
  local signal=$brev_build_stop
  echo "${0##*/}: stopped by SIG$signal" >&2
  trap - "$signal"
  kill "-$signal" "$$"
  exit $((128 + $(kill -l "$signal")))  # not reached: the signal ends the script
}

brev_build() {
  local saved
  saved=$(trap -p INT TERM HUP)
  brev_build_stop=""
  local signal
  for signal in INT TERM HUP; do
    # Never failing: under set -e a failed command in a trap would end the script (the step
    # may have ended already, on the same signal from the terminal).
    trap "brev_build_stop=$signal; [ -z \"\$brev_build_pid\" ] || kill -$signal \$brev_build_pid 2> /dev/null || true" "$signal"
  done
  local status=0
  brev_build_in "$@" || status=$?
  [ -z "$brev_build_stop" ] || brev_build_end_stopped
  trap - INT TERM HUP
  eval "$saved"
  return "$status"
}

brev_build_in() {
  local dir=$1
  shift
  local targets=() t
  if [ ! -f "$dir/build.ninja" ]; then
    echo "== configuring the build in $(brev_escaped "$dir")" >&2
    # Its output is shown only when it fails; kept in the build folder, which it makes.
    mkdir -p -- "$dir" || return 1
    local log="$dir/configure.log"
    if ! brev_build_step brev_configure_job "$dir" > "$log" 2>&1; then
      [ -n "$brev_build_stop" ] || cat -- "$log" >&2
      return 1
    fi
  fi
  for t in "$@"; do
    if [ "${t%\?}" != "$t" ]; then
      # An optional target: only when this build defines it.
      (cd "$dir" && ninja -t query "${t%\?}") > /dev/null 2>&1 && targets+=("${t%\?}")
    else
      targets+=("$t")
    fi
  done
  [ -z "$brev_build_stop" ] || return 1
  # A dry run first: nothing is printed when nothing is to do.
  local plan
  plan=$(cd "$dir" && ninja -n "${targets[@]}" 2>&1) || {
    [ -n "$brev_build_stop" ] || printf '%s\n' "$plan" >&2
    return 1
  }
  if [ "$(printf '%s\n' "$plan" | tail -n 1)" = "ninja: no work to do." ]; then
    return 0
  fi
  brev_build_step brev_ninja "$dir" -j "$(nproc)" "${targets[@]}" >&2
}

# ninja in the folder, as the job itself (its signals are its own).
brev_ninja() {
  cd "$1" && shift && exec ninja "$@"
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
