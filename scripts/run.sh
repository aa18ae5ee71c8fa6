#!/usr/bin/env bash
# Runs the menu host BrevoranMenu on a private copy of the sample installation, with its own
# runtime, data and temporary folders, and shows it answering: its server, the engine's
# entries, the editor it started (BrevoranApp with the engine bundle stand-in, whose calls go
# to the engine log). Then it quits the menu host and checks that it and the editor ended.
# Usage:
#   bash scripts/run.sh [--no-setup] [--build DIR]
# Without --no-setup it installs the packages (scripts/setup.sh) and builds first.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
setup=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-setup) setup=0 ;;
    --build) build="$2"; shift ;;
    *) echo "usage: $0 [--no-setup] [--build DIR]" >&2; exit 2 ;;
  esac
  shift
done

if [ "$setup" = 1 ]; then
  bash "$root/scripts/setup.sh"
  cmake -S "$root" -B "$build" -G Ninja
  cmake --build "$build" -j4
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/brevoran-run-XXXXXX")
menu_pid=""
cleanup() {
  # Every process started from the private copy ends with the script.
  for exe in $(find /proc/[0-9]*/exe -maxdepth 0 -lname "$work/*" 2>/dev/null || true); do
    pid=${exe#/proc/}
    kill -9 "${pid%/exe}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/run" "$work/data" "$work/tmp"
chmod 700 "$work/run"
cp -r "$build/sample" "$work/sample"
export XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp"
export BREVORAN_ENGINE_LOG="$work/engine.log"
export BREVORAN_RELOADER_LOG="$work/reloader.log"
# What a user would see goes to a file; brevdesk plays the user.
export BREVORAN_SCREEN="$work/screen.txt"
client="$build/standins/menuclient/brevmenu-client"
desk="$build/standins/winsys/brevdesk"

"$work/sample/Integrateur/BrevoranMenu.exe" &
menu_pid=$!
for _ in $(seq 1 200); do
  "$client" version > /dev/null 2>&1 && break
  sleep 0.05
done

echo "== the menu server answers"
"$client" version
"$client" bm-path
"$client" hosts
"$client" hook-path
echo "== the engine's entries"
grep -v -e TVBR_ -e '^glXR' -e '^clXR' -e '^alXR' -e '^callback' -e '^hot key' -e '^check done' "$work/engine.log" || true
echo "== the editor and its engine bundle"
for _ in $(seq 1 100); do grep -q TVBR_Init "$work/engine.log" 2>/dev/null && break; sleep 0.05; done
grep TVBR_Init "$work/engine.log"
editor_exe=$(find /proc/[0-9]*/exe -maxdepth 0 -lname "$work/sample/Integrateur/BrevoranApp.exe" \
  2>/dev/null | head -n 1 || true)
editor_pid=${editor_exe#/proc/}
editor_pid=${editor_pid%/exe}
if [ -n "$editor_pid" ]; then echo "BrevoranApp is running"; fi

echo "== the desktop: icons and hot keys"
"$desk" icons
"$desk" hotkeys
echo "== the tray menu: a new document"
"$desk" click-icon right --choose "Nouveau document"
sleep 0.2
key=$("$desk" hotkeys | head -n 1 | cut -f 2)
if [ -n "$key" ]; then
  echo "== the hot key $key, the editor in front"
  "$desk" press "$key"
  for _ in $(seq 1 100); do grep -q 'hot key command' "$work/engine.log" && break; sleep 0.05; done
  grep 'hot key command' "$work/engine.log"
fi

echo "== the tray menu: quit"
"$desk" click-icon right --choose Quitter
status=0
wait "$menu_pid" || status=$?
echo "BrevoranMenu ended with status $status"
if [ -n "$editor_pid" ]; then
  for _ in $(seq 1 100); do kill -0 "$editor_pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$editor_pid" 2>/dev/null; then
    echo "the editor is still running" >&2
    exit 1
  fi
  grep -q 'TVBR_CallScribane end' "$work/engine.log" && echo "the editor ended"
fi
if ls "$work/tmp/[Brevoran_Hook_Tmp]"/_BM_Hook_* > /dev/null 2>&1; then
  echo "a hook library copy is left" >&2
  exit 1
fi
echo "no hook library copy left"
if [ -n "$("$desk" icons)$("$desk" hotkeys)" ]; then
  echo "an icon or a hot key is left" >&2
  exit 1
fi
echo "no icon or hot key left"
echo "== what the user saw"
cat "$work/screen.txt"
if "$client" version > /dev/null 2>&1; then
  echo "the menu server still answers" >&2
  exit 1
fi
exit "$status"
