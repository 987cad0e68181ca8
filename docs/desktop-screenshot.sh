#!/usr/bin/env bash
# docs/desktop.png (make desktop-screenshot): the installed demo program on a desktop of its
# own (Xvfb with the openbox window manager), logged in by keyboard, with the compose dialog
# open over the main window. Usage: docs/desktop-screenshot.sh DEMO_DIRECTORY OUTPUT.png
set -euo pipefail
demo="$(cd "$1" && pwd)"
output="$2"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
mkdir -m 700 "$work/runtime"
(cd "$demo" && XDG_RUNTIME_DIR="$work/runtime" TAVEN_SESSION=screenshot TAVEN_DISPLAY=sdl \
  TAVEN_SCALE=1 SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS= ./TAVENL) &
pids+=($!)

window() {  # waits for a window of the program whose name matches this pattern
  for _ in $(seq 100); do
    # The titles are UTF-8 names, which xdotool's own name search does not read.
    for id in $(xdotool search --onlyvisible --classname TAVENL 2>/dev/null); do
      if xdotool getwindowname "$id" | grep -qx "$1"; then echo "$id"; return; fi
    done
    sleep 0.1
  done
  echo "desktop-screenshot: no window named '$1'" >&2
  exit 1
}
keys() { xdotool key --delay 60 "$@"; }

login="$(window 'Login TavenNote')"
sleep 0.5  # the dialog painted and ready for keys
xdotool windowactivate --sync "$login" 2>/dev/null || xdotool windowfocus "$login"
xdotool type --delay 60 BAKER
keys Tab Tab
xdotool type --delay 60 DEMO
keys Tab
xdotool type --delay 60 DEMO
keys Return
main="$(window 'TavenNote – BAKER.*')"
xdotool windowmove "$main" 40 30
sleep 0.5
keys F5
window 'TavenNote - Compose new message' >/dev/null
sleep 1
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$output"
echo "desktop-screenshot: wrote $output"
