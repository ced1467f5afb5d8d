#!/usr/bin/env bash
# Key to complete paint under an X server of its own:
#   bench/keypaint/run.sh BUILD_DIR [PICTURES] [WIDTH HEIGHT] [--kinds LIST] [--viewers LIST]
# The plain decode of the kinds other than JPEG is BUILD_DIR's bench_picture.
# Pin it to benchmark cores with taskset: the server, the viewers and the
# decoders all inherit the affinity.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
shift
display=:$((90 + RANDOM % 100))
while [ -e /tmp/.X11-unix/X${display#:} ]; do display=:$((90 + RANDOM % 100)); done
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp &
xvfb=$!
work=$(mktemp -d)
trap 'kill $xvfb; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X${display#:} ] && break; sleep 0.1; done
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/bench/keypaint/bench_keypaint" "$build/app/Kelmora" "$work" \
  --plain "$build/bench/picture/bench_picture" "$@"
