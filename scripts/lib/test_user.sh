# How test.sh runs a test suite: as the user who runs it, and when that is root (as in CI), as a
# user who is not root first, since that is how a user meets the suite. Root then runs only the
# tests that skipped for that user: those that act as other users need root's rights.
#
#   brev_desktop_user             prints "NAME UID GID" of the first account of /etc/passwd that
#                                 is not root nor 65534 (the tests' "other user") and whose primary
#                                 group has no other member, as a desktop user's private group;
#                                 fails when there is none.
#   brev_run_suite RUN_DIR BUILD CTEST_ARGS...
#                                 runs ctest on BUILD. As root: as the desktop user under umask 002,
#                                 with a fresh home and runtime, data and temporary folders of its
#                                 own in RUN_DIR (a folder open to all with the sticky bit, as
#                                 /tmp), owning BUILD as a user owns the build of their clone;
#                                 then, as root, the tests that skipped. Fails on any failure.
#
# Sourced after scripts/lib/terminal.sh.

brev_desktop_user() {
  awk -F: '
    FNR == NR { members[$3] = $4; next }
    { users[++n] = $0; name[n] = $1; uid[n] = $3; gid[n] = $4; count[$4]++ }
    END {
      for (i = 1; i <= n; ++i) {
        if (uid[i] == 0 || uid[i] == 65534 || count[gid[i]] != 1) continue
        m = members[gid[i]]
        if (m != "" && m != name[i]) continue
        print name[i], uid[i], gid[i]
        exit
      }
      exit 1
    }' /etc/group /etc/passwd
}

# The numbers of the tests that ctest reported as skipped in LOG, one a line.
brev_skipped_tests() {
  sed -n 's/^[[:space:]]*\([0-9][0-9]*\) - .* (Skipped)$/\1/p' "$1"
}

# Grants USER the right to pass through every folder above PATH that it may not pass yet (an
# access ACL entry for that user alone: search, nothing else), and prints the folders changed, for
# brev_withdraw_passage. A clone under /root is reached so, without giving the user any other right.
brev_grant_passage() {
  local user=$1 path=$2 folder
  folder=$path
  local folders=()
  while :; do
    folders=("$folder" "${folders[@]}")
    [ "$folder" = / ] && break
    folder=$(dirname "$folder")
  done
  for folder in "${folders[@]}"; do
    if ! setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups -- test -x "$folder"; then
      setfacl -m "u:$user:x" "$folder" && printf '%s\n' "$folder"
    fi
  done
}

brev_withdraw_passage() {
  local user=$1 list=$2 folder
  while IFS= read -r folder; do
    [ -n "$folder" ] && setfacl -x "u:$user" "$folder" 2> /dev/null
  done < "$list"
  return 0
}

brev_run_suite() {
  local run_dir=$1 build=$2
  shift 2
  if [ "$(id -u)" -ne 0 ]; then
    ctest --test-dir "$build" "$@"
    return
  fi
  local who name uid gid
  if ! who=$(brev_desktop_user); then
    echo "test.sh: no account to run the tests as a user who is not root (one whose primary group has no other member)" >&2
    return 1
  fi
  read -r name uid gid <<< "$who"
  # The user's own session: folders only it may change, as a desktop session has.
  local base
  base=$(mktemp -d "$run_dir/u.XXXX")
  mkdir -m 700 "$base/h" "$base/r" "$base/d"
  chown -R "$uid:$gid" "$base"
  # A user owns the build of their own clone; the sources stay root's and are only read.
  local owner
  owner=$(stat -c %u:%g "$build")
  chown -R "$uid:$gid" "$build"
  local passage=$base.passage
  brev_grant_passage "$uid" "$(cd "$build" && pwd)" > "$passage"
  brev_grant_passage "$uid" "$brev_root" >> "$passage"
  if ! setpriv --reuid="$uid" --regid="$gid" --clear-groups -- \
    test -r "$build/CTestTestfile.cmake" -a -r "$brev_root/CMakeLists.txt"; then
    echo "test.sh: $name cannot read the tree or the build, even through the folders above them ($(brev_escaped "$brev_root"))" >&2
    brev_withdraw_passage "$uid" "$passage"
    chown -R "$owner" "$build"
    return 1
  fi
  echo "-- as $name (uid $uid, umask 002)"
  # ctest's status is kept apart from the pipe's, whatever the caller's shell options.
  local log=$base.log status
  {
    setpriv --reuid="$uid" --regid="$gid" --clear-groups -- \
      env HOME="$base/h" USER="$name" LOGNAME="$name" XDG_RUNTIME_DIR="$base/r" \
      XDG_DATA_HOME="$base/d" TMPDIR="$run_dir" \
      bash -c 'umask 002 && exec "$@"' bash ctest --test-dir "$build" "$@" &&
      echo 0 > "$base.status" || echo $? > "$base.status"
  } 2>&1 | tee "$log" || true
  status=$(cat "$base.status" 2> /dev/null || echo 1)
  brev_withdraw_passage "$uid" "$passage"
  # The build is its owner's again: what root builds or runs next in it stays root's.
  chown -R "$owner" "$build"
  if [ "$status" != 0 ]; then return "$status"; fi
  local skipped=()
  mapfile -t skipped < <(brev_skipped_tests "$log")
  if [ ${#skipped[@]} -eq 0 ]; then
    return 0
  fi
  # Root runs only what the user could not, by number in this build's list.
  echo "-- as root: the ${#skipped[@]} tests that need root's rights"
  ctest --test-dir "$build" "$@" -I "0,0,0,$(IFS=,; echo "${skipped[*]}")"
}
