#!/usr/bin/env bash
# Runs the menu host BrevoranMenu on a private copy of the sample installation, with its own
# runtime, data and temporary folders, and shows it at work as a user and a developer would see
# it: its server answering (brevmenu-client), the engine's entries, the editor it started, its
# icon and hot keys, a new document from its tray menu, a hot key reaching the editor, and
# "Quitter"; then it checks that everything ended. What a user would have seen on the screen is
# shown step by step from the screen record (BREVORAN_SCREEN).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/lib/terminal.sh"
. "$root/scripts/lib/hook_copy.sh"
. "$root/scripts/lib/folder_rule.sh"

usage() {
  cat <<'EOF'
usage: bash scripts/run.sh [--no-setup] [--keep] [--build DIR]
Installs what is missing (scripts/setup.sh), builds what it runs and the tools to drive it
(the sample installation, brevmenu-client, brevdesk and brevipc-send) and runs the menu host on
a private copy of it.
  --no-setup   install and build nothing: run what the build folder holds
  --keep       leave the menu host running at the end, and print how to use and end it
  --build DIR  the build folder (default: build in the source tree)
EOF
}

build="$root/build"
setup=1
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --no-setup) setup=0 ;;
    --keep) keep=1 ;;
    --build)
      if [ $# -lt 2 ] || [ -z "$2" ]; then
        echo "run.sh: --build needs a folder" >&2
        usage >&2
        exit 2
      fi
      build="$2"
      shift
      ;;
    *) echo "run.sh: unknown argument \"$(brev_escaped "$1")\"" >&2; usage >&2; exit 2 ;;
  esac
  shift
done
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

client="$build/standins/menuclient/brevmenu-client"
desk="$build/standins/winsys/brevdesk"
if [ "$setup" = 1 ]; then
  # Only what the menu host's run builds and runs: the tests' packages are test.sh's.
  if ! bash "$root/scripts/setup.sh" --main; then
    echo "run.sh: the set-up failed (above). With a build that is already there," \
      "bash scripts/run.sh --no-setup runs it without the set-up." >&2
    exit 1
  fi
  . "$root/scripts/lib/build.sh"
  # The tools of the README as well: with --keep they are how a user reaches the menu host.
  brev_build "$build" brev_sample brevmenu-client brevdesk brevipc-send
fi
for needed in "$build/sample/Integrateur/BrevoranMenu.exe" "$client" "$desk"; do
  if [ ! -x "$needed" ]; then
    make="bash scripts/run.sh"
    [ "$build" = "$root/build" ] || make+=" --build $(brev_escaped "$build")"
    echo "run.sh: the build is missing: $(brev_escaped "$build") holds no ${needed#"$build/"}." >&2
    echo "Make it with: $make   (without --no-setup, it builds what it runs)" >&2
    exit 1
  fi
done

fail() {
  echo "run.sh: $*" >&2
  exit 1
}

# The private copy is made by name in the temporary folder: only where no other user could rename
# it away and put their own in its place.
temporary=${TMPDIR:-/tmp}
case "$temporary" in /*) ;; *) temporary=$PWD/$temporary ;; esac
if why=$(brev_folder_refusal "$temporary"); then
  echo "run.sh: the temporary folder is refused: $(brev_escaped "$why")" >&2
  exit 1
fi
# From here on named as the rule walked it, without links (no other user can change that way):
# the system names the programs started from the private copy by that path (/proc), and what
# the copy holds is reached within the system's bound of links per lookup, however many led to
# the temporary folder.
temporary=$(cd -P -- "$temporary" && pwd -P) ||
  fail "the temporary folder cannot be entered: $(brev_escaped "$temporary")"
work=$(mktemp -d "$temporary/brevoran-run-XXXXXX")
kept=0
# The processes whose program or working folder lies in the folder given, from their links in
# /proc read by one find and compared as text (a folder's name is no pattern); never this script.
programs_in() {
  local line pid target
  while IFS= read -r -d '' line; do
    pid=${line#/proc/}
    pid=${pid%%/*}
    target=${line#*$'\t'}
    [ "$pid" != $$ ] && [ "$pid" != "$BASHPID" ] || continue
    case "$target/" in "$1"/*) echo "$pid" ;; esac
  done < <(find /proc/[0-9]*/exe /proc/[0-9]*/cwd -maxdepth 0 -printf '%p\t%l\0' 2> /dev/null)
}
cleanup() {
  [ "$kept" = 1 ] && return
  # Every process started from the private copy ends with the script (without bash reporting
  # the end of those it started).
  disown -a
  for pid in $(programs_in "$work"); do
    kill -9 "$pid" 2> /dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
# Until it is known to be the folder mktemp made, the user's alone, nothing is made in it, nor
# removed from it.
if why=$(brev_own_folder_refusal "$work"); then
  trap - EXIT
  rmdir -- "$work" 2> /dev/null || true
  fail "the folder made for the run is refused: $(brev_escaped "$why")"
fi

# Every folder made here is the user's alone, whatever the umask: the menu host refuses a folder
# others may change on the way to its own. Each is made new (mkdir fails on any name there,
# a link too) and checked before anything is put in it.
for made in run data tmp sample; do
  mkdir -m 700 "$work/$made" 2> /dev/null ||
    fail "the name $made is taken in the folder made for the run: $(brev_escaped "$work")"
  if why=$(brev_own_folder_refusal "$work/$made"); then
    fail "a folder made for the run is refused: $(brev_escaped "$why")"
  fi
done
cp -R --no-dereference --no-target-directory "$build/sample" "$work/sample"
find "$work/sample" -type d -exec chmod 700 {} +
export XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp"
# The engine stand-in's call log: the checks below read it.
export BREVORAN_ENGINE_LOG="$work/engine.log"
export BREVORAN_RELOADER_LOG="$work/reloader.log"
# What a user would see goes to a file; brevdesk plays the user.
export BREVORAN_SCREEN="$work/screen.txt"
# Made new, never through a name already there.
(umask 077 && set -C && : > "$work/engine.log" && : > "$work/screen.txt" &&
  if [ "$keep" = 1 ]; then : > "$work/programs.log"; fi)

# Polls a condition every 0.05 s for up to the seconds given; wait_for: ten seconds.
wait_within() {
  local polls=$(($1 * 20))
  shift
  for _ in $(seq 1 "$polls"); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  return 1
}
wait_for() { wait_within 10 "$@"; }
in_log() { grep -q -- "$2" "$1"; }

# Processes by the names a user knows; brevdesk runs are named as they are started.
declare -A names
name_of() { echo "${names[$1]:-process $1}"; }
# A command as the user would type it.
say_command() {
  local shown="" a
  for a in "$@"; do
    case "$a" in *" "*) shown+=" \"$a\"" ;; *) shown+=" $a" ;; esac
  done
  echo "\$${shown}"
}
run_client() {
  say_command brevmenu-client "$@"
  "$client" "$@"
}
run_desk() {
  say_command brevdesk "$@"
  local status=0
  "$desk" "$@" &
  names[$!]=brevdesk
  wait $! || status=$?
  return "$status"
}
# The lines of the screen record not shown yet, each process named.
screen_seen=0
show_screen() {
  local line pid
  while IFS= read -r line; do
    screen_seen=$((screen_seen + 1))
    pid=${line#\[}
    pid=${pid%%\]*}
    echo "  screen: [$(name_of "$pid")]$(brev_escaped "${line#*\]}")"
  done < <(tail -n +"$((screen_seen + 1))" "$work/screen.txt")
}

echo "== BrevoranMenu starts on a private copy of the sample installation in $(brev_escaped "$work")"
if [ "$keep" = 1 ]; then
  # Programs that outlive the script write into its folder, not into the terminal (a pipe
  # reading the script's output would wait for them).
  "$work/sample/Integrateur/BrevoranMenu.exe" >> "$work/programs.log" 2>&1 < /dev/null &
else
  "$work/sample/Integrateur/BrevoranMenu.exe" &
fi
menu_pid=$!
names[$menu_pid]=BrevoranMenu
# The start is over once its icon shows and its server answers in full (the hook installed, the
# editor started and registered, the hot keys taken), or once it has shown why it could not
# start (the balloon beside its icon, which names what is wrong), or has ended.
start_error() {
  sed -n "/^\[$menu_pid\] balloon: Erreur au lancement: /{s/^\[$menu_pid\] balloon: //p;q;}" \
    "$work/screen.txt"
}
start_over() {
  [ -n "$(start_error)" ] || ! kill -0 "$menu_pid" 2> /dev/null ||
    { [ -n "$("$desk" icons 2> /dev/null)" ] && "$client" bm-path > /dev/null 2>&1; }
}
wait_within 20 start_over ||
  fail "the menu host neither started nor said why within twenty seconds"
said=$(start_error)
if [ -n "$said" ]; then
  show_screen
  fail "the menu host could not start: $(brev_escaped "$said")"
fi
if ! kill -0 "$menu_pid" 2> /dev/null; then
  status=0
  wait "$menu_pid" || status=$?
  show_screen
  fail "the menu host ended with status $status before its start was over"
fi

echo "== its server answers, one message at a time"
run_client version
run_client bm-path
run_client hosts
# Where the menu host made its copy of the hook library: the copy must be gone at the end.
say_command brevmenu-client hook-path
hook_said=$("$client" hook-path)
printf '%s\n' "$hook_said"
hook_copy=$(brev_native_path "$(sed -n '/^path: /{s///p;q;}' <<< "$hook_said")") ||
  fail "the menu host named no hook library copy that can be found"
[ -f "$hook_copy" ] ||
  fail "the hook library copy the menu host names is not there: $(brev_escaped "$hook_copy")"

echo "== the engine's entries, in the order the menu host called them"
wait_for in_log "$work/engine.log" '^inXR ' || fail "the engine was not started"
while IFS= read -r line; do
  case "$line" in
    "InitTB_Adapt "*)
      class=${line#* class=}
      echo "InitTB_Adapt  the toolbox, for engine windows of the class ${class%% *}"
      ;;
    "IEPC "*admin=no*) echo "IEPC          the engine module, without administration module" ;;
    "IEPC "*) echo "IEPC          the engine module, with the administration module" ;;
    "inXR "*) echo "inXR          the engine's session, over the installations' record" ;;
    "pDLL "*) echo "pDLL          the engine's handshake with the menu host's program file" ;;
  esac
done < <(grep -E '^(InitTB_Adapt|IEPC|inXR|pDLL) ' "$work/engine.log")

echo "== the editor it started, with its engine bundle"
wait_for in_log "$work/engine.log" '^TVBR_Init ' || fail "the editor did not start its engine bundle"
editor_pid=""
for pid in $(programs_in "$work"); do
  if [ "$(readlink -- "/proc/$pid/exe" 2> /dev/null)" = "$work/sample/Integrateur/BrevoranApp.exe" ]
  then
    editor_pid=$pid
    break
  fi
done
[ -n "$editor_pid" ] || fail "the editor is not running"
names[$editor_pid]=BrevoranApp
echo "BrevoranApp runs (process $editor_pid); its engine bundle started (TVBR_Init)"

echo "== the desktop: icon and hot keys"
say_command brevdesk icons
"$desk" icons | while IFS=$'\t' read -r pid _ _ tip; do
  echo "icon \"$tip\" of $(name_of "$pid")"
done
say_command brevdesk hotkeys
"$desk" hotkeys | while IFS=$'\t' read -r pid keys _; do
  echo "hot key $keys of $(name_of "$pid")"
done
show_screen

echo "== the tray menu: a new document"
run_desk click-icon right --choose "Nouveau document"
wait_for in_log "$work/screen.txt" "^\[$editor_pid\] window shown: " ||
  fail "the editor showed no window"
show_screen
title=$(sed -n "s/^\[$editor_pid\] window shown: //p" "$work/screen.txt" | tail -n 1)
echo "BrevoranApp shows its window \"$(brev_escaped "$title")\""

key=$("$desk" hotkeys | head -n 1 | cut -f 2)
if [ -n "$key" ]; then
  echo "== the hot key $key, the editor in front"
  run_desk press "$key"
  wait_for in_log "$work/engine.log" '^hot key command ' ||
    fail "the hot key did not reach the editor's engine"
  show_screen
  echo "the editor's engine bundle received the hot key's command"
fi

if [ "$keep" = 1 ]; then
  kept=1
  disown -a
  cat <<EOF
== BrevoranMenu keeps running (process $menu_pid) on $work
To use it from a shell:
  export XDG_RUNTIME_DIR=$work/run BREVORAN_SCREEN=$work/screen.txt
  $desk icons
  $client hosts
What a user would see is appended to $work/screen.txt, the engine's calls to
$work/engine.log, what the programs print to $work/programs.log.
To end it (the editor ends with it), then remove its folder:
  XDG_RUNTIME_DIR=$work/run $client exit
  rm -rf $work
EOF
  exit 0
fi

echo "== the tray menu: quit"
run_desk click-icon right --choose Quitter
wait_for eval '! kill -0 "$menu_pid" 2> /dev/null' || fail "the menu host did not end"
status=0
wait "$menu_pid" || status=$?
show_screen
echo "BrevoranMenu ended with status $status"
wait_for eval '! kill -0 "$editor_pid" 2> /dev/null' || fail "the editor is still running"
in_log "$work/engine.log" '^TVBR_CallScribane end' || fail "the editor did not end its engine bundle"
echo "the editor ended"
if left=$(brev_hook_copies_left "${hook_copy%/*}"); then
  left=${left//$'\n'/ }
  fail "a hook library copy is left in $(brev_escaped "${hook_copy%/*}"): $(brev_escaped "$left")"
fi
echo "no hook library copy left"
if [ -n "$("$desk" icons)$("$desk" hotkeys)" ]; then
  fail "an icon or a hot key is left"
fi
echo "no icon or hot key left"
if "$client" version > /dev/null 2>&1; then
  fail "the menu server still answers"
fi
exit "$status"
