#!/usr/bin/env bash
# Installs what is missing, builds, and runs NB Setup on the demo setup (a copy in
# build/demo-home, the server's home directory): with its window when there is a
# display, headless otherwise. Ctrl-C ends it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
home="$here/build/demo-home"
mkdir -p "$home"
[ -f "$home/NIMBARA.INI" ] || cp "$here/demo/NIMBARA.INI" "$home/NIMBARA.INI"
cd "$home"
export NIMBARA_REGISTRY="$home/registry.conf"
exec "$here/build/app/nbsetup" "$@"
