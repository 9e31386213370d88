#!/usr/bin/env bash
# Takes the README's picture of the main window (docs/main-window.png): NB Setup on
# the demo setup, with the stand-ins for the suite's programs, on a virtual X display
# (Xvfb) and a private D-Bus session bus, photographed once its start is done.
# Installs the X tools it needs (apt-get) and builds first.
# Usage: scripts/screenshot.sh [OUTPUT.png]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$here/docs/main-window.png}")
"$here/scripts/install-deps.sh"
missing=()
for tool in Xvfb:xvfb xwd:x11-apps xwininfo:x11-utils xwdtopnm:netpbm; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y -q "${missing[@]}" >/dev/null
fi
"$here/scripts/build.sh" "$here/build" >/dev/null

work=$(mktemp -d)
cleanup() {
  [ -n "${nbsetup:-}" ] && kill "$nbsetup" 2>/dev/null && wait "$nbsetup" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  [ -n "${bus:-}" ] && kill "$bus" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$here/demo/NIMBARA.INI" "$work/"
for program in NBRtu NBMBRtu NBDecode NBMDecode NBDataStore; do
  ln -s "$here/build/demo/suite-standin" "$work/$program"
done

# A display of its own: the first free number from 90 on.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb NIMBARA_REGISTRY="$work/registry.conf"

bus=$(dbus-daemon --session --fork --address="unix:path=$work/bus" --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"

cd "$work"
"$here/build/app/nbsetup" NIMBARA.INI 2>"$work/status.log" &
nbsetup=$!
# The start is done when the poll groups are read and the data store shows its window.
for _ in $(seq 100); do
  grep -q "Reading pollgroups from database" "$work/status.log" 2>/dev/null &&
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:com.orvane.Nimbara.Window.TfrmDataStoreMain |
      grep -q true && break
  sleep 0.2
done
sleep 1
# The main window (its class names the program; Qt's helper windows have none).
window=$(xwininfo -root -tree | awk '/"NB Setup[^"]*": \("nbsetup"/ {print $1; exit}')
[ -n "$window" ] || { echo "screenshot.sh: no NB Setup window on the display" >&2; exit 1; }
xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$out"
echo "$out"
