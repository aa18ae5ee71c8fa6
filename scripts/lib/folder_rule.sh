# The suite's rule for a folder in which a script makes its own (source it): no other user may
# change a name on the way to it or in it, since what the script then makes there by name could
# be renamed away and replaced. The programs apply the same rule through descriptors
# (interfaces/folder_walk.h); a script makes its folder once, by mktemp, in a folder that passes.
#
#   brev_folder_refusal DIR   prints why another user could change DIR or a folder or link on
#                             the way to it ("others may write into /x and it has no sticky bit"),
#                             and fails when none could; a DIR that is missing or no folder is
#                             said so too. Each folder crossed must be the user's or root's, and
#                             one others may write into needs the sticky bit; one its group may
#                             write into passes only when the group has no member but the user (a
#                             desktop user's private group); a link on the way must be the user's
#                             or root's.

# Whether the group (a number) has no member but the user: no one else has it as primary group
# and it lists no one else, and someone has it.
brev_group_is_users_alone() {
  local gid=$1 me=$2 members=0 name uid primary listed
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

brev_folder_refusal() {
  local given=$1 me path="" part owner group mode rest links=0
  me=$(id -u)
  case "$given" in /*) ;; *) given=$PWD/$given ;; esac
  rest=${given#/}
  local -a parts=()
  IFS=/ read -r -a parts <<< "$rest"
  for part in "" "${parts[@]}"; do
    [ -n "$part" ] || [ -z "$path" ] || continue
    [ "$part" = . ] && continue
    if [ "$part" = .. ]; then
      path=${path%/*}
      continue
    fi
    [ -z "$part" ] || path=$path/$part
    local shown=${path:-/}
    if [ -L "$shown" ]; then
      owner=$(stat -c %u -- "$shown") || return 0
      if [ "$owner" != 0 ] && [ "$owner" != "$me" ]; then
        printf '%s\n' "another user's link is on its way: $shown"
        return 0
      fi
      links=$((links + 1))
      if [ "$links" -gt 40 ]; then
        printf '%s\n' "too many links on its way: $shown"
        return 0
      fi
      local target
      target=$(readlink -- "$shown")
      case "$target" in /*) ;; *) target=${path%/*}/$target ;; esac
      local inner
      inner=$(brev_folder_refusal "$target") && {
        printf '%s\n' "$inner"
        return 0
      }
      path=$(cd -P -- "$target" 2> /dev/null && pwd -P) || {
        printf '%s\n' "it cannot be reached: $shown"
        return 0
      }
      continue
    fi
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
    if [ $((mode & 01000)) = 0 ]; then
      if [ $((mode & 2)) != 0 ]; then
        printf '%s\n' "others may write into it and it has no sticky bit: $shown"
        return 0
      fi
      if [ $((mode & 020)) != 0 ] && ! brev_group_is_users_alone "$group" "$owner"; then
        printf '%s\n' "others in its group may write into it (chmod g-w mends that): $shown"
        return 0
      fi
    fi
  done
  return 1
}
