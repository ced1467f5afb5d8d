#!/usr/bin/env bash
# Builds the Debian package from the build tree (into a scratch folder, so the
# build tree is only read), validates its desktop entry and metainfo,
# installs it with apt, runs the installed kelmora-desc and starts the program
# from the installed desktop entry's command under Xvfb, then removes it.
# usage: package_install.sh CPACK BUILD_DIR
set -euo pipefail
cpack=$1 build=$2
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing a package needs root (CI runs as root)"
  exit 77
fi
if dpkg-query -W -f='${db:Status-Status}' kelmora 2>/dev/null | grep -q '^installed$'; then
  echo "a kelmora package is already installed on this machine; not touching it"
  exit 1
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../app/xvfb.sh"
work=$(mktemp -d)
app="" installed=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  stop_xvfb
  wait 2>/dev/null || true
  if [ -n "$installed" ]; then
    apt-get -o DPkg::Lock::Timeout=300 remove --purge -y -qq kelmora >/dev/null || echo "could not remove the package"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && "$cpack" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/pkg/kelmora_*.deb)
echo "built $deb"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || { echo "dependencies not computed"; exit 1; }
# The libraries that only the modules link are dependencies all the same.
for dep in libjpeg62-turbo libssl3 libqt6printsupport6 libheif1 libexiv2; do
  grep -q "$dep" <<<"$depends" || { echo "not a dependency: $dep ($depends)"; exit 1; }
done
mkdir "$work/x" && dpkg-deb -x "$deb" "$work/x"
for f in usr/bin/Kelmora usr/bin/kelmora-desc usr/share/applications/kelmora.desktop \
  usr/share/icons/hicolor/scalable/apps/kelmora.svg usr/share/metainfo/io.github.kelmora.Kelmora.metainfo.xml \
  usr/share/man/man1/kelmora-desc.1 usr/share/man/man1/Kelmora.1 usr/libexec/kelmora/kelmora-desc-tool \
  usr/libexec/kelmora/kelmora-desc-media usr/libexec/kelmora/kelmora-heif.so usr/libexec/kelmora/kelmora-jxl.so \
  usr/libexec/kelmora/kelmora-metadata.so usr/libexec/kelmora/kelmora-jpeg.so usr/libexec/kelmora/kelmora-digest.so \
  usr/libexec/kelmora/kelmora-print.so; do
  [ -e "$work/x/$f" ] || { echo "missing in the package: $f"; exit 1; }
done
desktop-file-validate "$work/x/usr/share/applications/kelmora.desktop"
appstreamcli validate --no-net "$work/x/usr/share/metainfo/io.github.kelmora.Kelmora.metainfo.xml"

DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log"; exit 1; }
installed=1
help=$(/usr/bin/kelmora-desc --help)
case "$help" in "Usage: kelmora-desc"*) ;; *) echo "kelmora-desc --help: $help"; exit 1 ;; esac
man -l /usr/share/man/man1/kelmora-desc.1 >/dev/null 2>&1 || true
# The plain listing is answered by kelmora-desc itself, set by the full tool it
# hands over to, reattach by that tool's companion: each must be found.
mkdir "$work/tree"
printf 'x' >"$work/tree/a.jpg"
/usr/bin/kelmora-desc set "$work/tree/a.jpg" "the sea" || { echo "kelmora-desc set (full tool) failed"; exit 1; }
listed=$(/usr/bin/kelmora-desc list "$work/tree")
[ "$listed" = "$(printf 'a.jpg\tthe sea')" ] || { echo "kelmora-desc list: $listed"; exit 1; }
/usr/bin/kelmora-desc reattach --dry-run "$work/tree" >"$work/reattach.out" 2>&1 \
  || { echo "kelmora-desc reattach (companion program):"; cat "$work/reattach.out"; exit 1; }
# The picture readers' modules are found where the package puts them.
if grep -q "no reader for the picture kinds" "$work/reattach.out"; then
  echo "kelmora-desc reattach:"; cat "$work/reattach.out"; exit 1
fi

# The command of the installed desktop entry, without its field codes.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/kelmora.desktop | head -1 | sed 's/ *%[fFuUick]//g')
[ -n "$exec_line" ] || { echo "no Exec line"; exit 1; }
SCREEN=1024x768 start_xvfb || exit 1
mkdir "$work/pictures" && printf 'x' >"$work/pictures/a.bmp"
# Started as a menu would: the command through the PATH, not from the build tree.
(cd "$work/pictures" && env PATH=/usr/bin:/bin sh -c "exec $exec_line") 2>"$work/app.err" &
app=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --class '^Kelmora$' | head -1) || true
[ -n "$wid" ] || { echo "the installed program showed no window"; exit 1; }
kill -0 "$app" || { echo "the program ended"; exit 1; }
[ "$(readlink "/proc/$app/exe")" = /usr/bin/Kelmora ] || { echo "not the installed program: $(readlink /proc/$app/exe)"; exit 1; }
if grep -q "no reader for the picture kinds" "$work/app.err"; then
  echo "the installed program:"; cat "$work/app.err"; exit 1
fi
echo "installed package: kelmora-desc answers, the menu entry's command shows window $wid"
