#!/bin/sh
# Stops the private CUPS server that start.sh started in DIR, by its process id,
# removes its cups-pdf instance from /etc/cups, and removes DIR.
#
#   stop.sh DIR
set -u

dir=$1
pidfile=$dir/cupsd.pid
if [ -f "$dir/cups-pdf.conf.path" ]; then
  rm -f "$(cat "$dir/cups-pdf.conf.path")"
  rm -f "$dir/cups-pdf.conf.path"
fi
if [ -f "$pidfile" ]; then
  pid=$(cat "$pidfile")
fi
if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid"
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
    i=$((i + 1))
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
fi
rm -f "$pidfile"
# Only a folder that start.sh made is removed.
if [ -f "$dir/etc/cupsd.conf" ] && [ -f "$dir/etc/cups-files.conf" ]; then
  rm -rf "$dir"
fi
exit 0
