# Runs a long step of the test command so that a step that hangs cannot use up CI's time in
# silence: sourced by test.sh.
#
#   brev_watched STALL LABEL COMMAND...
#       Runs COMMAND in a process group of its own, its output passed through. When it prints
#       nothing for STALL seconds, tells what its processes are waiting on (the process tree
#       with each process's kernel wait channel and age, then the stacks of the oldest waiting
#       processes), ends them all and returns 124. Otherwise returns COMMAND's status; any
#       process it left running (a daemon of a test, say) is named, then ended.
#
#   brev_watched_end
#       ends the step under way, if any, and everything it started: for a script's stop.
#
# Ninja and ctest print a line as each step or test ends, so silence means nothing ends. The
# step's output is measured through a file made in brev_watch_dir (a folder of the user's alone;
# TMPDIR when unset).

brev_watch_dir=""
# The step under way: its process (and group) and its mark.
brev_watched_pid=""
brev_watched_mark=""

# The pids of the processes of the step that LEADER leads: those of its process group, their
# descendants, and those that carry the step's mark in their environment (a daemon that left
# the group and whose parent ended).
brev_group_pids() {
  local leader=$1 mark=$2 p
  {
    ps -eo pid=,ppid=,pgid= | awk -v leader="$leader" '
      { parent[$1] = $2; group[$1] = $3 }
      END {
        for (p in parent) if (group[p] == leader) mine[p] = 1
        do {
          grew = 0
          for (p in parent) if (!(p in mine) && (parent[p] in mine)) { mine[p] = 1; grew = 1 }
        } while (grew)
        for (p in mine) print p
      }'
    for p in $(grep -lsaF "BREV_WATCH_MARK=$mark" /proc/[0-9]*/environ); do
      p=${p#/proc/}
      echo "${p%/environ}"
    done
  } | sort -nu
}

# The same, as ps -p takes them: separated by commas; empty when there is none.
brev_group_pid_list() {
  local pids
  pids=$(brev_group_pids "$1" "$2" | tr '\n' ',')
  echo "${pids%,}"
}

brev_end_pids() {
  local p
  for p in ${1//,/ }; do kill -KILL "$p" 2> /dev/null || true; done
}

# What the step's processes wait on, as far as this user may see it: a read the user is refused
# (another user's process, the kernel stack without CAP_SYS_ADMIN, a process that ended
# meanwhile) is left out of the report, and nothing here fails.
brev_show_waiting() {
  local pids
  pids=$(brev_group_pid_list "$1" "$2") || true
  [ -n "$pids" ] || return 0
  { ps -o pid,ppid,etimes,stat,wchan:24,args -p "$pids" | cut -c1-240; } || true
  # The stacks of the oldest processes that are not merely waiting for a child: the ones the
  # others wait on.
  local pid shown=0 stack
  for pid in $(ps -o pid=,etimes=,wchan= -p "$pids" | sort -k2 -rn |
    awk '$3 != "do_wait" { print $1 }'); do
    [ "$shown" -lt 3 ] || break
    shown=$((shown + 1))
    echo "-- process $pid: $(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | cut -c1-200)"
    # Readable by mode for one's own process, yet the kernel lets only CAP_SYS_ADMIN read it.
    stack=$(cat "/proc/$pid/stack" 2>/dev/null) || stack=
    if [ -n "$stack" ]; then printf '%s\n' "$stack" | sed 's/^/   kernel: /'; fi
    if command -v gdb > /dev/null; then
      { timeout 60 gdb -batch -nx -p "$pid" -ex 'thread apply all bt 20' 2>/dev/null |
        grep -E '^(Thread|#)' | head -n 60; } || true
    fi
  done
}

brev_watched() {
  local stall=$1 label=$2
  shift 2
  local log
  log=$(mktemp -p "${brev_watch_dir:-${TMPDIR:-/tmp}}" watch.XXXXXX)
  # set -m gives the background command a process group of its own, so that everything it
  # started can be found and ended; the output goes through a file only to tell its age.
  local out
  exec {out}> >(tee -a "$log")
  local mark=$$.$RANDOM.$RANDOM
  set -m
  BREV_WATCH_MARK=$mark "$@" < /dev/null >&"$out" 2>&1 &
  local pid=$!
  set +m
  brev_watched_pid=$pid
  brev_watched_mark=$mark
  exec {out}>&-
  local size=-1 now quiet=0 state poll=5
  if [ "$stall" -lt 20 ]; then poll=1; fi
  while state=$(ps -o stat= -p "$pid" 2>/dev/null) && [ "${state#Z}" = "$state" ]; do
    sleep "$poll"
    now=$(stat -c %s "$log")
    if [ "$now" != "$size" ]; then
      size=$now
      quiet=0
      continue
    fi
    quiet=$((quiet + poll))
    if [ "$quiet" -ge "$stall" ]; then
      echo "== $label: nothing for ${stall}s; what its processes wait on:"
      # Whatever the report meets, the step is ended and its log removed.
      brev_show_waiting "$pid" "$mark" || true
      kill -TERM -- "-$pid" 2> /dev/null || true
      sleep 2
      brev_end_pids "$(brev_group_pid_list "$pid" "$mark")"
      wait "$pid" 2> /dev/null || true
      brev_watched_pid=""
      rm -f "$log"
      return 124
    fi
  done
  local status=0
  wait "$pid" || status=$?
  brev_watched_pid=""
  local left
  left=$(brev_group_pid_list "$pid" "$mark")
  if [ -n "$left" ]; then
    echo "-- $label left these running; ending them:"
    { ps -o pid,etimes,args -p "$left" | cut -c1-200; } || true
    brev_end_pids "$left"
  fi
  rm -f "$log"
  return "$status"
}

brev_watched_end() {
  [ -n "$brev_watched_pid" ] || return 0
  local pid=$brev_watched_pid
  brev_watched_pid=""
  kill -TERM -- "-$pid" 2> /dev/null || true
  # A short grace for the step to stop what it runs, then whatever is left is ended.
  local i
  for ((i = 0; i < 20; i++)); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
  done
  brev_end_pids "$(brev_group_pid_list "$pid" "$brev_watched_mark")"
  wait "$pid" 2> /dev/null || true
}
