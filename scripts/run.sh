#!/usr/bin/env bash
# Installs what is missing, builds Kelmora and starts it in the current folder.
# Without a display it runs on Xvfb, saves a screenshot once the window is up,
# prints where, and keeps running until interrupted.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
exe=${KELMORA_BUILD_DIR:-$top/build}/app/Kelmora

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi

shot=${KELMORA_SCREENSHOT:-${KELMORA_BUILD_DIR:-$top/build}/screenshot.png}
for n in $(seq 99 140); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
cleanup() { [ -n "$app" ] && kill "$app" 2>/dev/null; kill "$xvfb" 2>/dev/null; wait 2>/dev/null || true; }
trap cleanup EXIT
trap 'exit 0' INT TERM
export DISPLAY=":$n"
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
"$exe" &
app=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --class '^Kelmora$' | head -1)
sleep 0.5 # let the first paint finish
import -window root "$shot"
echo "No display: Kelmora runs on Xvfb $DISPLAY. Screenshot of the window ($wid): $shot"
echo "Press Ctrl+C to stop."
wait "$app"
