#!/usr/bin/env bash
# Starts the real program on Xvfb in a folder with pictures, takes a
# screenshot of the screen once its window is up, and checks that the window
# shows its controls at their places.
# usage: screenshot.sh KELMORA SHOTCHECK OUTPUT.png
set -euo pipefail
exe=$1 check=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../app/xvfb.sh"
work=$(mktemp -d)
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  stop_xvfb
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A folder with a few pictures to list.
for n in alpha.bmp beta.jpg gamma.ico; do printf 'x' > "$work/$n"; done

SCREEN=1024x768 start_xvfb || exit 1

(cd "$work" && exec "$exe") &
app=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --class '^Kelmora$' | head -1)
[ -n "$wid" ] || { echo "no window"; exit 1; }
# Wait for the first paint: the window's content stops changing.
wait_screen_still
import -window root "$out"
"$check" "$out"
