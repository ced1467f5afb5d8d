#!/usr/bin/env bash
# Runs a test program on a Weston compositor of its own (its own
# XDG_RUNTIME_DIR and socket), with Qt on the Wayland platform. Weston runs
# with the pixman renderer (the headless back end's default keeps no pixels)
# and --debug, which lets weston-screenshooter take the compositor's own
# screenshot.
#   headless: Weston's headless back end (no seat, so no keyboard focus)
#   seat:     Weston's X11 back end inside a private Xvfb, whose seat has a
#             keyboard, so that windows are activated and take the focus
# usage: wayland.sh headless|seat TEST [ARGS...]
set -euo pipefail
mode=$1
shift
runtime=$(mktemp -d)
chmod 700 "$runtime"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../app/xvfb.sh"
weston=""
cleanup() {
  [ -n "$weston" ] && kill "$weston" 2>/dev/null || true
  stop_xvfb
  wait 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$runtime
socket=kelmora-test
if [ "$mode" = seat ]; then
  SCREEN=1400x1000 start_xvfb || exit 1
  weston --backend=x11-backend.so --use-pixman --socket=$socket --idle-time=0 --debug \
    --width=1280 --height=900 >"$runtime/weston.log" 2>&1 &
  export KELMORA_WAYLAND_SEAT=1
else
  weston --backend=headless-backend.so --use-pixman --socket=$socket --idle-time=0 --debug \
    --width=1280 --height=900 >"$runtime/weston.log" 2>&1 &
fi
weston=$!
for _ in $(seq 300); do [ -S "$runtime/$socket" ] && break; sleep 0.05; done
[ -S "$runtime/$socket" ] || { echo "weston did not start"; cat "$runtime/weston.log"; exit 1; }
# Under LeakSanitizer, the suppressions of the run plus those of Qt's Wayland
# client (see lsan.supp beside this script).
if [ -n "${LSAN_OPTIONS:-}" ]; then
  IFS=: read -ra lsan <<<"$LSAN_OPTIONS"
  kept=() base=""
  for o in "${lsan[@]}"; do
    case "$o" in suppressions=*) base=${o#suppressions=} ;; *) kept+=("$o") ;; esac
  done
  cat ${base:+"$base"} "$(dirname "$0")/lsan.supp" >"$runtime/lsan.supp"
  LSAN_OPTIONS=$(IFS=:; echo "${kept[*]}"):suppressions=$runtime/lsan.supp
  # Whole stacks, so that the suppressions see the library that allocated.
  export LSAN_OPTIONS ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0
fi
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
unset DISPLAY
# Qt 6.4's Wayland client can free a buffer on its event thread while the
# main thread destroys the same window's backing store (libwayland then
# aborts in wl_proxy_unref; fixed in later Qt releases). That race, and only
# it, earns one more run: any other failure fails at once.
race="wl_proxy_unref: Assertion \`proxy->refcount > 0' failed"
set +e
for attempt in 1 2; do
  "$@" 2>&1 | tee "$runtime/out"
  rc=${PIPESTATUS[0]}
  if [ $rc -ne 0 ] && [ $attempt -eq 1 ] && grep -qF "$race" "$runtime/out"; then
    echo "Qt's Wayland client hit its buffer race (see above); running the test once more"
    continue
  fi
  break
done
set -e
[ $rc -eq 0 ] || tail -20 "$runtime/weston.log"
exit $rc
