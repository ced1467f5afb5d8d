#!/usr/bin/env bash
# Starts the real program on Xvfb in a folder with pictures, takes a
# screenshot of the screen once its window is up, and checks that the window
# shows its controls at their places.
# usage: screenshot.sh KELMORA SHOTCHECK OUTPUT.png
set -euo pipefail
exe=$1 check=$2 out=$3
work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A folder with a few pictures to list.
for n in alpha.bmp beta.jpg gamma.ico; do printf 'x' > "$work/$n"; done

for n in $(seq 150 250); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
unset QT_QPA_PLATFORM
for _ in $(seq 200); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

(cd "$work" && exec "$exe") &
app=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --class '^Kelmora$' | head -1)
[ -n "$wid" ] || { echo "no window"; exit 1; }
# Wait for the first paint: the window's content stops changing.
prev=""
for _ in $(seq 50); do
  sleep 0.1
  cur=$(import -window root -depth 8 rgb:- 2>/dev/null | md5sum)
  [ "$cur" = "$prev" ] && break
  prev=$cur
done
import -window root "$out"
"$check" "$out"
