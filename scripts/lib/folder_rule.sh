# The suite's rule for a folder in which a script makes its own (source it): no other user may
# change a name on the way to it or in it, since what the script then makes there by name could
# be renamed away and replaced. The programs apply the same rule through descriptors
# (interfaces/folder_walk.h); a script makes its folder once, by mktemp, in a folder that passes.
#
#   brev_folder_refusal DIR   prints why another user could change DIR or a folder or link on
#                             the way to it ("others may write into it and it has no sticky bit:
#                             /x", /x the folder at fault), and fails when none could; a DIR that is missing or no folder is
#                             said so too. Each folder crossed must be the user's or root's, and
#                             one others may write into needs the sticky bit; one its group may
#                             write into passes only when the group has no member but the user (a
#                             desktop user's private group); where a folder has an access ACL,
#                             its group bits are only the ACL's mask, and every entry that lets
#                             someone else write into it counts, named with how to remove it
#                             ("its access ACL lets user:NAME write into it (setfacl -x
#                             user:NAME or setfacl -b mends that): /x"), in the programs' words
#                             (interfaces/folder_walk.h: WritersPhrase). A link on the way
#                             must be the user's or root's; the links of the whole walk are
#                             bounded together, as the system bounds them. A path with a line
#                             feed is refused.
#   brev_temporary_checked NAME DIR
#                             for a program NAME that makes a folder of its own in DIR (its
#                             TMPDIR): when the rule refuses DIR, says why on standard error as
#                             the program would ("NAME: the temporary folder is refused: WHY")
#                             and fails. A demo runs it before it builds, so that a refusal
#                             comes at once.
#   brev_own_folder_refusal DIR
#                             prints why DIR, just made by mktemp -d, is not a folder of the
#                             user's alone (a link, another owner, a mode other than 0700), and
#                             fails when it is one. An ACL it took from its parent's default ACL
#                             is removed first: what is made in it would take that ACL too.

# The most links one walk follows, as the system's own lookup allows.
brev_most_links=40

# Whether the user and group database can be listed in full, as the programs' rule reads
# nsswitch.conf: every source named for passwd, group and initgroups is files, systemd or compat
# (compat while the files pull in no network directory with a "+" or "-" line). A directory
# service need not list its users, so no group is then found to be one user's alone.
brev_accounts_listed_in_full() {
  local conf=${BREV_NSSWITCH:-/etc/nsswitch.conf}
  [ -e "$conf" ] || return 0
  awk '
    { sub(/#.*/, "") }
    $0 ~ /^[ \t]*(passwd|group|initgroups)[ \t]*:/ {
      sub(/^[^:]*:/, ""); gsub(/\[[^]]*\]/, " ")
      for (i = 1; i <= NF; ++i) {
        if ($i == "compat") compat = 1
        else if ($i != "files" && $i != "systemd") bad = 1
      }
    }
    END { exit bad ? 1 : (compat ? 2 : 0) }' "$conf" && return 0
  [ $? = 2 ] || return 1
  ! grep -qs '^[+-]' /etc/passwd /etc/group
}

# Whether the group (a number) has no member but the user: no one else has it as primary group
# and it lists no one else, and someone has it; never where the database cannot be listed in full.
brev_group_is_users_alone() {
  local gid=$1 me=$2 members=0 name uid primary listed
  brev_accounts_listed_in_full || return 1
  while IFS=: read -r name _ uid primary _; do
    [ "$primary" = "$gid" ] || continue
    [ "$uid" = "$me" ] || return 1
    members=$((members + 1))
  done < <(getent passwd)
  listed=$(getent group "$gid" | cut -d: -f4) || return 1
  local IFS=,
  for name in $listed; do
    [ "$(id -u "$name" 2> /dev/null)" = "$me" ] || return 1
    members=$((members + 1))
  done
  [ "$members" -gt 0 ]
}

# The name of a user or group number (passwd or group) as a user knows it, else the number.
brev_id_name() {
  local name
  name=$(getent "$1" "$2" 2> /dev/null | cut -d: -f1) || true
  printf '%s\n' "${name:-$2}"
}

# Whether ls marks the file as having an ACL (the "+" after the mode).
brev_has_acl() {
  local listing
  listing=$(LC_ALL=C ls -ld -- "$1" 2> /dev/null) || return 1
  [ "${listing:10:1}" = + ]
}

# Prints the named entry of the folder's access ACL that lets someone but the owner (or the
# user) write into it, as user:NAME or group:NAME (setfacl's way to name it), and succeeds ("?"
# for an ACL that cannot be read). Fails with 3 when no named entry does but the owning group
# may write and is not the owner's alone (chmod g-w closes it, as the mask it lowers), with 1
# when no one else may write, with 2 when the folder has no access ACL beyond its mode (only a
# default ACL, which grants nothing on the folder itself): its group bits are then the owning
# group's.
brev_acl_writer() {
  local folder=$1 owner=$2 group=$3 me=$4 acl line mask="" kind id perms owning=0
  acl=$(getfacl -n -p -- "$folder" 2> /dev/null) || {
    echo "?"
    return 0
  }
  while IFS= read -r line; do
    case "$line" in mask::*) mask=${line#mask::} ;; esac
  done <<< "$acl"
  mask=${mask%%[[:space:]#]*}
  [ -n "$mask" ] || return 2
  case "$mask" in *w*) ;; *) return 1 ;; esac
  while IFS= read -r line; do
    line=${line%%#*}
    line=${line%%[[:space:]]*}
    IFS=: read -r kind id perms <<< "$line"
    case "$perms" in *w*) ;; *) continue ;; esac
    case "$kind" in
      user)
        [ -n "$id" ] && [ "$id" != "$owner" ] && [ "$id" != "$me" ] || continue
        echo "user:$(brev_id_name passwd "$id")"
        return 0
        ;;
      group)
        if [ -z "$id" ]; then
          owning=1
          continue
        fi
        echo "group:$(brev_id_name group "$id")"
        return 0
        ;;
    esac
  done <<< "$acl"
  [ "$owning" = 1 ] && ! brev_group_is_users_alone "$group" "$owner" && return 3
  return 1
}

# Prints why the folder crossed on the way is another user's way in, and succeeds; fails when
# it is not.
brev_folder_fault() {
  local shown=$1 me=$2 owner group mode writer
  if [ ! -d "$shown" ]; then
    if [ -e "$shown" ]; then
      printf '%s\n' "it is no folder: $shown"
    else
      printf '%s\n' "it does not exist: $shown"
    fi
    return 0
  fi
  read -r owner group mode < <(stat -c '%u %g %a' -- "$shown") || {
    printf '%s\n' "it cannot be looked at: $shown"
    return 0
  }
  mode=$((8#$mode))
  if [ "$owner" != 0 ] && [ "$owner" != "$me" ]; then
    printf '%s\n' "it is another user's folder: $shown"
    return 0
  fi
  # With the sticky bit, only a name's owner may rename or remove it, whoever may write.
  [ $((mode & 01000)) = 0 ] || return 1
  if [ $((mode & 2)) != 0 ]; then
    printf '%s\n' "others may write into it and it has no sticky bit: $shown"
    return 0
  fi
  if brev_has_acl "$shown"; then
    if ! command -v getfacl > /dev/null; then
      printf '%s\n' "it has an ACL, and getfacl, which reads it, is missing (package acl): $shown"
      return 0
    fi
    local judged=0
    writer=$(brev_acl_writer "$shown" "$owner" "$group" "$me") || judged=$?
    case "$judged:$writer" in
      0:"?") printf '%s\n' "its ACL cannot be read: $shown" ;;
      0:*)
        printf '%s %s\n' "its access ACL lets $writer write into it (setfacl -x $writer or" \
          "setfacl -b mends that): $shown"
        ;;
      1:*) return 1 ;;
      3:*) brev_open_to_group "$shown" ;;
    esac
    [ "$judged" = 2 ] || return 0
  fi
  if [ $((mode & 020)) != 0 ] && ! brev_group_is_users_alone "$group" "$owner"; then
    brev_open_to_group "$shown"
    return 0
  fi
  return 1
}

brev_open_to_group() {
  printf '%s\n' "others in its group may write into it (chmod g-w mends that): $1"
}

# The walk: names are taken one at a time from what is left of the path, a link's target put in
# front of what is left, so that the links of the whole path are counted together.
brev_folder_refusal() {
  local given=$1 me path="" rest part shown owner target links=0
  me=$(id -u)
  case "$given" in
    *$'\n'*)
      printf '%s\n' "its path holds a line feed: $given"
      return 0
      ;;
  esac
  case "$given" in /*) ;; *) given=$PWD/$given ;; esac
  brev_folder_fault / "$me" && return 0
  rest=$given
  while [ -n "$rest" ]; do
    part=${rest%%/*}
    if [ "$part" = "$rest" ]; then rest=""; else rest=${rest#*/}; fi
    case "$part" in
      "" | .) continue ;;
      ..)
        path=${path%/*}
        continue
        ;;
    esac
    shown=$path/$part
    if [ -L "$shown" ]; then
      owner=$(stat -c %u -- "$shown") || {
        printf '%s\n' "it cannot be looked at: $shown"
        return 0
      }
      if [ "$owner" != 0 ] && [ "$owner" != "$me" ]; then
        printf '%s\n' "another user's link is on its way: $shown"
        return 0
      fi
      links=$((links + 1))
      if [ "$links" -gt "$brev_most_links" ]; then
        printf '%s\n' "too many links on its way: $shown"
        return 0
      fi
      # Read whole: a command substitution would drop a target's final line feeds.
      target=$(readlink -- "$shown" && echo .) || {
        printf '%s\n' "it cannot be looked at: $shown"
        return 0
      }
      target=${target%.}
      target=${target%$'\n'}
      case "$target" in
        *$'\n'*)
          printf '%s\n' "a link on its way leads to a name with a line feed: $shown"
          return 0
          ;;
        /*)
          path=""
          brev_folder_fault / "$me" && return 0
          ;;
      esac
      rest=$target/$rest
      continue
    fi
    brev_folder_fault "$shown" "$me" && return 0
    path=$shown
  done
  return 1
}

brev_own_folder_refusal() {
  local folder=$1 me owner mode writer
  me=$(id -u)
  if [ -L "$folder" ] || [ ! -d "$folder" ]; then
    printf '%s\n' "it is no longer the folder made: $folder"
    return 0
  fi
  if brev_has_acl "$folder"; then
    if ! command -v setfacl > /dev/null || ! setfacl -b -- "$folder" 2> /dev/null ||
      brev_has_acl "$folder"; then
      printf '%s %s\n' "it took an ACL from its parent, which setfacl (package acl) could not" \
        "remove: $folder"
      return 0
    fi
  fi
  read -r owner mode < <(stat -c '%u %a' -- "$folder") || {
    printf '%s\n' "it cannot be looked at: $folder"
    return 0
  }
  if [ "$owner" != "$me" ] || [ "$mode" != 700 ]; then
    printf '%s\n' "it is no longer the folder made (owner $owner, mode $mode): $folder"
    return 0
  fi
  return 1
}

brev_temporary_checked() {
  local why
  why=$(brev_folder_refusal "$2") || return 0
  echo "$1: the temporary folder is refused: $(brev_escaped "$why")" >&2
  return 1
}
