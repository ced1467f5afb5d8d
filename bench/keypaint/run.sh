#!/usr/bin/env bash
# Key to complete paint under an X server of its own:
#   bench/keypaint/run.sh BUILD_DIR [PICTURES] [WIDTH HEIGHT]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
shift
display=:$((90 + RANDOM % 100))
while [ -e /tmp/.X11-unix/X${display#:} ]; do display=:$((90 + RANDOM % 100)); done
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp &
xvfb=$!
trap 'kill $xvfb' EXIT
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X${display#:} ] && break; sleep 0.1; done
work=$(mktemp -d)
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/bench/keypaint/bench_keypaint" "$build/app/Kelmora" "$work" "$@"
rm -rf "$work"
