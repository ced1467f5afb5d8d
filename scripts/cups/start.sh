#!/bin/sh
# Starts a private CUPS server for the print tests, with its own configuration,
# spool and logs under DIR and its only listener a unix socket DIR/cups.sock.
# It never listens on the network and never touches the machine's own server.
#
#   start.sh DIR [QUEUE]
#
# With QUEUE, a cups-pdf queue of that name is added and made the default; its
# pages are written as PDF files to DIR/pdf. cups-pdf reads its settings only
# from /etc/cups, so the queue gets an instance of its own there
# (/etc/cups/cups-pdf-kelmora-<id>.conf, removed by stop.sh). The server's
# process id is kept in DIR/cupsd.pid for stop.sh. Clients reach the server with
# CUPS_SERVER=DIR/cups.sock.
set -eu

dir=${1:?usage: start.sh DIR [QUEUE]}
queue=${2:-}

# A server left behind by an earlier run in the same folder goes first.
"$(dirname "$0")/stop.sh" "$dir" || true
rm -rf "$dir"
mkdir -p "$dir/etc/ppd" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" "$dir/pdf" \
  "$dir/pdfspool" "$dir/home"
dir=$(cd "$dir" && pwd)
# The filters run as the unprivileged user lp and must reach the spool.
chmod 755 "$dir" "$dir/etc" "$dir/log" "$dir/cache" "$dir/state"
chmod 1777 "$dir/pdf" "$dir/pdfspool"
chown -R root:lp "$dir/spool" "$dir/cache" "$dir/state"
chmod 710 "$dir/spool"
chmod 1770 "$dir/spool/tmp"
chmod 770 "$dir/cache" "$dir/state"

cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
User lp
Group lp
SystemGroup root
FileDevice No
Printcap $dir/printcap
CONF

cat >"$dir/etc/cupsd.conf" <<CONF
LogLevel info
Listen $dir/cups.sock
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
JobRetryLimit 0
MaxJobs 0
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF

setsid /usr/sbin/cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
  </dev/null >"$dir/log/cupsd.out" 2>&1 &
echo $! >"$dir/cupsd.pid"

export CUPS_SERVER="$dir/cups.sock"
i=0
until lpstat -r >/dev/null 2>&1; do
  i=$((i + 1))
  if [ $i -gt 100 ] || ! kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
    echo "cupsd did not start" >&2
    cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
done

if [ -n "$queue" ]; then
  # The queue's cups-pdf instance writes to DIR/pdf, whoever sends the job.
  instance=kelmora-$(printf '%s' "$dir" | md5sum | cut -c1-12)
  pdfconf=/etc/cups/cups-pdf-$instance.conf
  echo "$pdfconf" >"$dir/cups-pdf.conf.path"
  cat >"$pdfconf" <<CONF
Out $dir/pdf
AnonDirName $dir/pdf
Spool $dir/pdfspool
UserUMask 0000
AnonUMask 0000
Grp lp
Log $dir/log
LogType 3
CONF
  # A server that has just answered lpstat can still drop the first admin
  # connection ("Bad file descriptor"): try a few times before giving up.
  retry() {
    local n
    for n in 1 2 3 4 5 6 7 8 9 10; do
      "$@" 2>"$dir/log/lpadmin.err" && return 0
      sleep 0.3
    done
    cat "$dir/log/lpadmin.err" >&2
    return 1
  }
  retry lpadmin -p "$queue" -E -v cups-pdf:/$instance -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
  retry lpadmin -d "$queue"
fi
