#!/usr/bin/env bash
# Runs a command on a fresh Xvfb (screen $SCREEN, default 1000x700) through
# Qt's X11 platform, and passes on its exit code.
# usage: onxvfb.sh COMMAND [ARGUMENTS...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb.sh"
trap stop_xvfb EXIT
start_xvfb || exit 1
export QT_QPA_PLATFORM=xcb
"$@"
