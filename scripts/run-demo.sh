#!/usr/bin/env bash
# Installs what is missing, builds, and runs NB Setup on the demo setup (a copy in
# build/demo-home, the server's home directory; NBSETUP_DEMO_HOME names another), with
# stand-ins for the suite's programs that it starts: with its window when there is a
# display, headless otherwise. Ctrl-C ends it. Clients reach
# it over the D-Bus session bus; where there is none, a private one is started at
# <home>/session-bus and its address printed (scripts/with-session-bus.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
home=${NBSETUP_DEMO_HOME:-$here/build/demo-home}
mkdir -p "$home"
[ -f "$home/NIMBARA.INI" ] || cp "$here/demo/NIMBARA.INI" "$home/NIMBARA.INI"
# Stand-ins for the suite's programs, which NB Setup starts from its home directory
# and watches (the data store): each shows its window on the bus and idles until NB
# Setup ends. A real program of the same name is left in place.
standin="$here/build/demo/suite-standin"
for program in NBRtu NBMBRtu NBDecode NBMDecode NBDataStore; do
  if [ ! -e "$home/$program" ] || [ "$(readlink "$home/$program")" = "$standin" ]; then
    ln -sfn "$standin" "$home/$program"
  fi
done
cd "$home"
export NIMBARA_REGISTRY="$home/registry.conf"
exec "$here/scripts/with-session-bus.sh" "$here/build/app/nbsetup" "$@"
