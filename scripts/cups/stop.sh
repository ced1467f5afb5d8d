#!/bin/sh
# Stops the private CUPS server that start.sh started in DIR, by its process id,
# and removes its cups-pdf instance from /etc/cups.
#
#   stop.sh DIR
set -u

dir=$1
pidfile=$dir/cupsd.pid
if [ -f "$dir/cups-pdf.conf.path" ]; then
  rm -f "$(cat "$dir/cups-pdf.conf.path")"
  rm -f "$dir/cups-pdf.conf.path"
fi
[ -f "$pidfile" ] || exit 0
pid=$(cat "$pidfile")
if kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid"
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
    i=$((i + 1))
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
fi
rm -f "$pidfile"
exit 0
