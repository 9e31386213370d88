#!/usr/bin/env bash
# Runs a command with a D-Bus session bus: the one the environment names when it is
# reachable, else a private one started for the run at DIR/session-bus (DIR: the
# current directory unless NBSETUP_BUS_DIR names another), whose address is printed
# for the clients' shells. A signal to this script reaches the command, and the
# private bus ends after the command.
# Usage: scripts/with-session-bus.sh COMMAND [ARGUMENTS...]
set -euo pipefail

reachable() {
  dbus-send "$@" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetId >/dev/null 2>&1
}
if reachable --session; then
  exec "$@"
fi

dir=${NBSETUP_BUS_DIR:-$PWD}
address="unix:path=$dir/session-bus"
bus_pid=""
if ! reachable --address="$address"; then
  rm -f "$dir/session-bus"
  bus_pid=$(dbus-daemon --session --fork --address="$address" --print-pid=1)
fi
export DBUS_SESSION_BUS_ADDRESS=$address
echo "No D-Bus session bus here: clients reach this one with" >&2
echo "  export DBUS_SESSION_BUS_ADDRESS=$address" >&2

"$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null || true' TERM INT HUP
status=0
wait "$child" || status=$?
while kill -0 "$child" 2>/dev/null; do # a trapped signal ended the wait early
  status=0
  wait "$child" || status=$?
done
[ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null || true
exit "$status"
