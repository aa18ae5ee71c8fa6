# How test.sh runs the tests when root runs it, as CI does: every test runs first as a user who is
# not root, as users meet the suite, then root runs only the tests that need root's rights. Root
# hands nothing of its own to that user and runs nothing another account could have changed:
#
#   - The user is an account made for this run alone (a private group, no password, no login
#     shell, a fresh home; never an account that anything else runs as), removed at the end with
#     everything it made.
#   - It gets a copy of the tree, made by its own tar from what root's tar reads, and runs the
#     test command there (bash scripts/test.sh) under umask 002 with a clean environment: none of
#     root's variables, in a session of its own (no way to root's terminal).
#   - Once no process of the account is left, its copy becomes root's, in a folder only root may
#     change, and root runs from it the tests that skipped for the account.
#   - What root keeps for the run (the record of the account, the account's output) lives in a
#     folder only root may write (BREV_TEST_STATE, /var/lib/brevoran-tests by default). A run
#     stopped by SIGKILL leaves its record; the next run removes what the record names (the
#     account, its processes, its files) before it runs anything.
#
#   brev_tests_as_account TREE TEST_COMMAND...
#       the whole of it, from the copy of TREE to the removal of the account; TEST_COMMAND runs
#       as the account in the copy (test.sh: bash scripts/test.sh). Its status: the account's
#       run's, else the root tests'.
#   brev_account_stop     ends the account's processes and removes it (for test.sh's traps and
#                         its EXIT; safe to call at any moment, and more than once).
#   brev_account_sweep    removes what stopped runs left, from their records.
#
# Sourced after scripts/lib/terminal.sh, folder_rule.sh and watch.sh, by a script running as root.

brev_state=${BREV_TEST_STATE:-/var/lib/brevoran-tests}
brev_records=$brev_state/records

# The account of this run, once made: its name, numbers, its folder (below $brev_state, root's)
# with its home and the copy of the tree, and this run's private folder beside its record.
brev_acct_name=""
brev_acct_uid=""
brev_acct_gid=""
brev_acct_dir=""
brev_acct_pid=""
brev_acct_private=""
# The suite's own settings that reach the account's run (its environment is clean otherwise).
brev_acct_env=()

# The start time of a process (the 22nd field of its stat line), empty when there is none.
_brev_start_time() {
  local stat
  stat=$(cat "/proc/$1/stat" 2> /dev/null) || return 0
  stat=${stat##*) }
  set -- $stat
  printf '%s' "${20:-}"
}

# Why the folder cannot hold root's records, printed; fails when it can: it must be root's, no
# link, and no one else may write into it (no group or other write bit, no access ACL).
_brev_root_folder_refusal() {
  local dir=$1 owner mode
  if [ -L "$dir" ] || [ ! -d "$dir" ]; then
    printf '%s\n' "$dir is no folder"
    return 0
  fi
  read -r owner mode < <(stat -c '%u %a' -- "$dir")
  if [ "$owner" != 0 ]; then
    printf '%s\n' "$dir is not root's"
  elif brev_has_acl "$dir"; then
    printf '%s\n' "$dir has an access ACL (setfacl -b removes it)"
  elif (((8#$mode & 8#022) != 0)); then
    printf '%s\n' "others may write into $dir (mode $mode)"
  else
    return 1
  fi
  return 0
}

# Makes the state folder and its records folder when missing and checks them; fails with a
# message when they cannot be root's alone.
_brev_state_ready() {
  local why
  if ! [ -e "$brev_state" ] && ! [ -L "$brev_state" ]; then
    if why=$(brev_folder_refusal "$(dirname -- "$brev_state")"); then
      echo "test.sh: root's records cannot be kept in $(brev_escaped "$brev_state"): $(brev_escaped "$why")" >&2
      return 1
    fi
    mkdir -m 755 -- "$brev_state" || return 1
  fi
  if ! [ -e "$brev_records" ] && ! [ -L "$brev_records" ]; then
    mkdir -m 700 -- "$brev_records" 2> /dev/null || true
  fi
  if why=$(_brev_root_folder_refusal "$brev_state") ||
    why=$(_brev_root_folder_refusal "$brev_records"); then
    echo "test.sh: root's records cannot be kept there: $(brev_escaped "$why")" >&2
    return 1
  fi
  if [ "$(stat -c %a -- "$brev_records")" != 700 ]; then
    echo "test.sh: $(brev_escaped "$brev_records") must be root's alone (mode 700)" >&2
    return 1
  fi
}

# The processes of a user number, but zombies: those whose real, effective or saved user it is.
_brev_account_pids() {
  ps -e -o pid=,ruid=,euid=,suid=,stat= |
    awk -v u="$1" '($2 == u || $3 == u || $4 == u) && $5 !~ /^Z/ { print $1 }'
}

# Ends every process of the user number: signalled by the user itself (kill -1 reaches all the
# user's processes and no one else's, whatever their numbers meanwhile), until none is left.
_brev_end_processes() {
  local uid=$1 gid=$2 i
  for ((i = 0; i < 200; i++)); do
    [ -n "$(_brev_account_pids "$uid")" ] || return 0
    setpriv --reuid="$uid" --regid="$gid" --clear-groups -- /bin/bash -c 'kill -KILL -1' \
      2> /dev/null || true
    sleep 0.05
  done
  echo "test.sh: processes of user $uid are still running:" >&2
  ps -o pid,stat,args -p "$(_brev_account_pids "$uid" | paste -sd,)" >&2 || true
  return 1
}

# Removes what the user number left in the machine's temporary folders (its run folders in /tmp
# above all): nothing of a removed account stays behind, for a later account given its number.
_brev_remove_files_of() {
  local uid=$1 folder
  for folder in /tmp /var/tmp /dev/shm; do
    [ -d "$folder" ] || continue
    find "$folder" -xdev -mindepth 1 -maxdepth 1 -uid "$uid" -exec rm -rf -- {} + 2> /dev/null || true
  done
}

# Removes an account made by a run, from what its record says: its processes, its files, the
# account and its group, its folder. Only an account whose home is the one recorded is removed:
# a name taken meanwhile by someone else is left alone.
_brev_account_undo() {
  local name=$1 uid=$2 gid=$3 dir=$4 entry home
  entry=$(getent passwd "$name") || entry=""
  if [ -n "$entry" ]; then
    IFS=: read -r _ _ uid gid _ home _ <<< "$entry"
    if [ "$home" != "$dir/home" ]; then
      echo "test.sh: the account $name is not the one this suite made (its home is $(brev_escaped "$home")); left alone" >&2
      return 1
    fi
  fi
  if [ -n "$uid" ]; then
    _brev_end_processes "$uid" "${gid:-$uid}" || return 1
    _brev_remove_files_of "$uid"
  fi
  if [ -n "$entry" ]; then
    userdel "$name" > /dev/null 2>&1 || { echo "test.sh: userdel $name failed" >&2; return 1; }
  fi
  if getent group "$name" > /dev/null; then
    groupdel "$name" > /dev/null 2>&1 || { echo "test.sh: groupdel $name failed" >&2; return 1; }
  fi
  [ ! -e "$dir" ] || rm -rf -- "$dir"
}

# Reads a record into rec_*; fails for one that is not of this script's making.
_brev_record_read() {
  local key value
  rec_name="" rec_uid="" rec_gid="" rec_pid="" rec_start="" rec_run=""
  while IFS='=' read -r key value; do
    case "$key" in
      name) rec_name=$value ;;
      uid) rec_uid=$value ;;
      gid) rec_gid=$value ;;
      pid) rec_pid=$value ;;
      start) rec_start=$value ;;
      run) rec_run=$value ;;
    esac
  done < "$1"
  [[ $rec_name =~ ^brt-[0-9a-f]{6}$ && $rec_uid =~ ^[0-9]*$ && $rec_gid =~ ^[0-9]*$ &&
    $rec_pid =~ ^[0-9]+$ ]] && [ "$1" = "$brev_records/$rec_name.record" ]
}

brev_account_sweep() {
  local record
  for record in "$brev_records"/*.record; do
    [ -f "$record" ] || continue
    if ! _brev_record_read "$record"; then
      echo "test.sh: $(brev_escaped "$record") is no record of this script; left alone" >&2
      continue
    fi
    # A run still going on keeps its account.
    if [ -n "$rec_start" ] && [ "$(_brev_start_time "$rec_pid")" = "$rec_start" ]; then
      continue
    fi
    echo "test.sh: a run stopped before its end left the account $rec_name; removing it and all it made"
    _brev_account_undo "$rec_name" "$rec_uid" "$rec_gid" "$brev_state/$rec_name" || return 1
    # Its run folder in TMPDIR, root's, with what the root tests left there.
    case "$rec_run" in
      /*/brt.??????) [ ! -d "$rec_run" ] || [ "$(stat -c %u -- "$rec_run")" != 0 ] ||
        rm -rf -- "$rec_run" ;;
    esac
    rm -rf -- "$brev_records/$rec_name.d"
    rm -f -- "$record"
  done
}

# Writes this run's record anew (root's, in the records folder only root may write).
_brev_record_write() {
  local record=$brev_records/$brev_acct_name.record
  (
    umask 077
    printf 'name=%s\nuid=%s\ngid=%s\npid=%s\nstart=%s\nrun=%s\n' "$brev_acct_name" \
      "$brev_acct_uid" "$brev_acct_gid" "$$" "$(_brev_start_time $$)" "${brev_run_dir:-}" \
      > "$record.new"
    mv -f -- "$record.new" "$record"
  )
}

# Makes the account: a free name, recorded before it exists, then a user of its own private group
# with no password and no login shell, and its folder. Sets brev_acct_*.
_brev_account_make() {
  local try name
  for try in 1 2 3 4 5 6 7 8; do
    name=brt-$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')
    getent passwd "$name" > /dev/null || getent group "$name" > /dev/null || break
    name=""
  done
  [ -n "$name" ] || { echo "test.sh: no free account name" >&2; return 1; }
  brev_acct_name=$name
  brev_acct_dir=$brev_state/$name
  _brev_record_write || return 1
  brev_acct_private=$brev_records/$name.d
  mkdir -m 700 -- "$brev_acct_private" || return 1
  # The account's folder is root's, so the account can never swap the copy of the tree for
  # another; the home in it is the account's.
  mkdir -m 755 -- "$brev_acct_dir" || return 1
  if ! useradd --user-group --no-create-home --home-dir "$brev_acct_dir/home" \
    --shell /usr/sbin/nologin --comment "Brevoran tests, made for one run" --no-log-init \
    -K SUB_UID_COUNT=0 -K SUB_GID_COUNT=0 "$name" > /dev/null; then
    echo "test.sh: useradd could not make the account $name" >&2
    return 1
  fi
  brev_acct_uid=$(id -u "$name") && brev_acct_gid=$(id -g "$name") || return 1
  _brev_record_write || return 1
  if [ -n "$(_brev_account_pids "$brev_acct_uid")" ]; then
    echo "test.sh: processes run as uid $brev_acct_uid, the number given to the new account $name; not used" >&2
    return 1
  fi
  if ! brev_group_is_users_alone "$brev_acct_gid" "$brev_acct_uid"; then
    echo "test.sh: the group of the new account $name is not its alone" >&2
    return 1
  fi
  _brev_remove_files_of "$brev_acct_uid"
  # The home is private; the copy is open to read, as a clone made under umask 002 is: the tests
  # that act as another user run its programs.
  install -d -m 700 -o "$brev_acct_uid" -g "$brev_acct_gid" -- "$brev_acct_dir/home" &&
    install -d -m 775 -o "$brev_acct_uid" -g "$brev_acct_gid" -- "$brev_acct_dir/src"
}

# Runs "$@" as the account, with a clean environment and umask 002, in a session of its own
# (no controlling terminal: no way to push keys into root's).
_brev_as_account() {
  setsid -w setpriv --reuid="$brev_acct_uid" --regid="$brev_acct_gid" --init-groups -- \
    /usr/bin/env -i HOME="$brev_acct_dir/home" USER="$brev_acct_name" LOGNAME="$brev_acct_name" \
    SHELL=/bin/bash PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "${brev_acct_env[@]}" \
    /bin/bash -c 'umask 002 && cd -- "$0" && exec "$@"' "$brev_acct_dir/src" "$@"
}

# The files of the tree, with no build folder: those git knows (changed or not, new ones too, not
# those it ignores), else every file but the build folders. NUL-separated.
_brev_tree_files() {
  local tree=$1
  if [ -d "$tree/.git" ] && git -C "$tree" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git -C "$tree" ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do
        [ -e "$tree/$f" ] || [ -L "$tree/$f" ] && printf '%s\0' "$f"
      done
  else
    (cd -- "$tree" && find . -mindepth 1 \( -path './build*' -o -path './.git' \) -prune -o \
      \( -type f -o -type l \) -printf '%P\0')
  fi
}

# The copy of the tree in the account's folder: root's tar reads the tree, the account's writes
# the copy (root writes nothing there); then it is made a git checkout of its own, as a clone is.
_brev_copy_tree() {
  local tree=$1
  _brev_tree_files "$tree" | tar -C "$tree" --null -T - -cf - |
    _brev_as_account /bin/bash -c 'tar -xf - && if command -v git > /dev/null; then
        git init -q . && git add -A; fi'
}

# The numbers of the tests that the account's run skipped in BUILD, from its output: ctest's list
# after "== the tests of BUILD", as a list for ctest -I.
_brev_skipped_in() {
  awk -v build="$1" '
    /^== the tests of / { current = $5; sub(/,$/, "", current); next }
    current == build && /^[ \t]*[0-9]+ - .* \(Skipped\)$/ { print $1 }' "$2" | paste -sd,
}

brev_account_stop() {
  [ -n "$brev_acct_name" ] || return 0
  local status=0
  _brev_account_undo "$brev_acct_name" "$brev_acct_uid" "$brev_acct_gid" "$brev_acct_dir" ||
    status=$?
  if [ "$status" = 0 ]; then
    rm -rf -- "$brev_acct_private"
    rm -f -- "$brev_records/$brev_acct_name.record"
    brev_acct_name=""
  fi
  # Nothing of the suite's is left when no run holds a record.
  rmdir -- "$brev_records" "$brev_state" 2> /dev/null || true
  return "$status"
}

brev_tests_as_account() {
  local tree=$1 name
  shift
  brev_acct_env=()
  for name in BREV_FUZZ_SECONDS BREV_PLAIN_BUILD; do
    [ -z "${!name+set}" ] || brev_acct_env+=("$name=${!name}")
  done
  _brev_state_ready || return 1
  # One run at a time puts right what stopped runs left and records its account.
  local lock
  exec {lock}< "$brev_records"
  if ! flock -w 120 "$lock"; then
    echo "test.sh: another run keeps $(brev_escaped "$brev_records") locked" >&2
    exec {lock}<&-
    return 1
  fi
  local status=0
  brev_account_sweep && _brev_account_make || status=1
  exec {lock}<&-
  [ "$status" = 0 ] || return 1
  echo "== as $brev_acct_name (uid $brev_acct_uid, an account made for this run alone, umask 002, a clean environment): every test, on a copy of the tree in $(brev_escaped "$brev_acct_dir/src"); then as root: the tests that skipped for it; the account goes at the end"
  _brev_copy_tree "$tree" || { echo "test.sh: the copy of the tree for $brev_acct_name failed" >&2; return 1; }

  # The account's output: shown, and kept in root's private folder for the list of its skips.
  local log=$brev_acct_private/account.log out
  exec {out}> >(tee -a "$log")
  local tee_pid=$!
  _brev_as_account "$@" < /dev/null >&"$out" 2>&1 &
  brev_acct_pid=$!
  exec {out}>&-
  wait "$brev_acct_pid" || status=$?
  brev_acct_pid=""
  # Nothing of the account runs once its run is over: not even what its tests left behind.
  _brev_end_processes "$brev_acct_uid" "$brev_acct_gid" || return 1
  wait "$tee_pid" 2> /dev/null || true
  if [ "$status" != 0 ]; then
    echo "== the tests failed as $brev_acct_name (status $status)"
    return "$status"
  fi

  # The copy is root's from here on: no one else may change what root runs.
  local src=$brev_acct_dir/src stranger
  stranger=$(find "$src" ! -uid "$brev_acct_uid" -print -quit)
  if [ -n "$stranger" ]; then
    echo "test.sh: $(brev_escaped "$stranger") in the account's copy is not its own; root runs nothing from it" >&2
    return 1
  fi
  chown -R -h -P 0:0 -- "$src"
  chmod -R go-w -- "$src"

  # Both builds' root tests run, whatever the first's end: the run fails when either does.
  local build list count failed=0
  for build in build build-asan; do
    list=$(_brev_skipped_in "$build" "$log")
    [ -n "$list" ] || continue
    count=$(tr ',' '\n' <<< "$list" | wc -l)
    echo "== as root: the $count tests of $build that need root's rights"
    local options=(--output-on-failure -j "$(nproc)" --timeout 300)
    local env=()
    if [ "$build" = build-asan ]; then
      options=(--output-on-failure -j "$(nproc)" --timeout 600)
      env=(ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1)
    fi
    brev_watched "${brev_stall:-900}" "the root tests of $build" \
      env "${env[@]}" BREV_TEST_ACCOUNT="$brev_acct_name" \
      ctest --test-dir "$src/$build" "${options[@]}" -I "0,0,0,$list" || failed=$?
  done
  return "$failed"
}
