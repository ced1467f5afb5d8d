# Sourced by the window-system tests: starts Xvfb on a free display with the
# screen size in $SCREEN (default 1000x700, not square) and exports DISPLAY.
# The caller's EXIT trap must call stop_xvfb.
xvfb=""
start_xvfb() {
  local n
  for n in $(seq 300 400); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
  Xvfb ":$n" -screen 0 "${SCREEN:-1000x700}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=":$n"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  for _ in $(seq 200); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "Xvfb did not start on :$n"
  return 1
}
stop_xvfb() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
