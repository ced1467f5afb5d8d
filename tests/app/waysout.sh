#!/usr/bin/env bash
# The real program on Xvfb: every way out (the Exit button, the Exit menu item
# chosen from the menu bar, the window's close box, Alt+X) ends the process
# with exit code 0, also while the About box is open; the window system sees
# the main window's caption exactly; Qt's own options ("-reverse",
# "-platform") do nothing, the environment chooses the display.
# usage: waysout.sh KELMORA CLOSEBOX
set -uo pipefail
exe=$1 closebox=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb.sh"
work=$(mktemp -d)
app=""
fails=0
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb || exit 1

mainwindow() { timeout 20 xdotool search --sync --onlyvisible --name '^Kelmora$' | head -1; }
check() { # what, ok?
  if [ "$2" = 0 ]; then echo "ok   $1"; else echo "FAIL $1"; fails=$((fails + 1)); fi
}

# Waits for the program to end by itself; sets rc to its exit code, or to
# "hung" when it is still running after ten seconds (and then ends it).
ended() {
  rc=hung
  for _ in $(seq 200); do
    if ! kill -0 "$app" 2>/dev/null; then
      rc=0
      wait "$app" || rc=$?
      app=""
      return
    fi
    sleep 0.05
  done
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
}

for about in no yes; do
  for way in button menu closebox altx; do
    (cd "$work" && exec "$exe") &
    app=$!
    wid=$(mainwindow)
    [ -n "$wid" ] || { check "$way (About open: $about): the main window appears" 1; continue; }
    xdotool windowfocus --sync "$wid"
    if [ "$about" = yes ]; then
      xdotool key alt+a
      box=$(timeout 10 xdotool search --sync --onlyvisible --name '^About Kelmora$' | head -1)
      [ -n "$box" ] || check "the About box opens" 1
      xdotool windowfocus --sync "$wid"
    fi
    sleep 0.2
    case $way in
      # btnExit lies at (723, 0) of the client area, below the menu bar.
      button) xdotool mousemove --window "$wid" 752 32 click 1 ;;
      # The File menu, then leftwards round the bar to Exit past the empty item.
      menu) xdotool key alt+f; sleep 0.2; xdotool key Left; sleep 0.1; xdotool key Left; sleep 0.1; xdotool key Return ;;
      closebox) "$closebox" "$wid" ;;
      altx) xdotool key alt+x ;;
    esac
    ended
    echo "     exit code: $rc"
    [ "$rc" = 0 ]
    check "$way (About open: $about) ends the program with 0" $?
  done
done

# The caption as the window system shows it, and the class the desktop sees.
(cd "$work" && exec "$exe") &
app=$!
wid=$(mainwindow)
name=$(xprop -id "$wid" -notype _NET_WM_NAME WM_NAME WM_CLASS)
echo "$name"
[ "$name" = $'_NET_WM_NAME = "Kelmora"\nWM_NAME = "Kelmora"\nWM_CLASS = "Kelmora", "Kelmora"' ]
check "the main window's caption and class" $?
kill "$app"; wait "$app" 2>/dev/null || true; app=""

# Qt's own options are not the program's: with -reverse the screen shows
# exactly what it shows without it, nothing mirrored.
shoot() { # output, arguments...
  local out=$1
  shift
  (cd "$work" && exec "$exe" "$@") &
  app=$!
  mainwindow >/dev/null
  wait_screen_still
  import -window root "$out"
  kill "$app"; wait "$app" 2>/dev/null || true; app=""
}
# The shots go beside the program's folder, not into it: a .png there is a
# picture it lists.
shots=$(mktemp -d)
shoot "$shots/plain.png"
shoot "$shots/reverse.png" -reverse
differ=$(compare -metric AE "$shots/plain.png" "$shots/reverse.png" null: 2>&1 || true)
rm -rf "$shots"
echo "     pixels that differ with -reverse: $differ"
[ "$differ" = 0 ]
check "Kelmora -reverse is laid out as without it, left to right" $?

# The display is the environment's to choose: "-platform xcb" without any X
# display does not stop a run on the offscreen platform, which gets as far as
# writing its settings file and keeps running.
alone=$(mktemp -d -p "$work")
(cd "$alone" && exec env -u DISPLAY QT_QPA_PLATFORM=offscreen "$exe" -platform xcb) &
app=$!
for _ in $(seq 200); do [ -e "$alone/Kelmora.INI" ] && break; sleep 0.05; done
[ -e "$alone/Kelmora.INI" ] && kill -0 "$app" 2>/dev/null
check "QT_QPA_PLATFORM chooses the display, not -platform" $?
kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; app=""

[ "$fails" = 0 ]
