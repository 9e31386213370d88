#!/usr/bin/env bash
# Installs what is missing, builds, and runs the setup server headless on the demo
# setup (a copy in build/demo-home, the server's home directory). Ctrl-C ends it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
home="$here/build/demo-home"
mkdir -p "$home"
[ -f "$home/NIMBARA.INI" ] || cp "$here/demo/NIMBARA.INI" "$home/NIMBARA.INI"
cd "$home"
exec "$here/build/app/nbsetup" --headless "$@"
