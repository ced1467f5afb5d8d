# Sourced by the window-system tests: starts Xvfb on a display it finds free
# itself (tests run in parallel, and other sessions run Xvfb too), with the
# screen size in $SCREEN (default 1000x700, not square), and exports DISPLAY.
# The caller's EXIT trap must call stop_xvfb.
xvfb=""
start_xvfb() {
  local numberfile
  numberfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${SCREEN:-1000x700}x24" -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 200); do
    [ -s "$numberfile" ] && break
    sleep 0.05
  done
  export DISPLAY=":$(tr -dc 0-9 <"$numberfile")"
  rm -f "$numberfile"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  for _ in $(seq 200); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "Xvfb did not start ($DISPLAY)"
  return 1
}
stop_xvfb() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
# Waits until the screen stops changing (two grabs a tenth of a second apart
# are the same), at most five seconds: a window's first paint is done.
wait_screen_still() {
  local prev="" cur
  for _ in $(seq 50); do
    sleep 0.1
    cur=$(import -window root -depth 8 rgb:- 2>/dev/null | md5sum)
    [ "$cur" = "$prev" ] && return 0
    prev=$cur
  done
}
