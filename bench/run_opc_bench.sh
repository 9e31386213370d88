#!/usr/bin/env bash
# The data-access server on the generated 2,000-station setup: the flat address
# space through the string enumerator in batches of 1,000, and 1,000 items read in
# one Read next to 1,000 SingleItem gets. Starts a private bus and NBSetup headless.
# Usage: bench/run_opc_bench.sh [BUILD_DIR] [opc_browse_bench flags]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift || true
gen=${NBSETUP_GEN_SETUP:-$here/../shared/tools/gen_setup.py}
dir=${NBSETUP_BENCH_DIR:-$(mktemp -d)}
[ -f "$dir/setup-2000.ini" ] || python3 "$gen" --stations 2000 --sensors-per-station 20 --out "$dir/setup-2000.ini" 2>/dev/null
cmake --build "$build" --target nbsetup opc_browse_bench >/dev/null

work=$(mktemp -d)
# No default database: with one, the first start imports the setup meanwhile.
sed 's/^DefaultDB=.*/DefaultDB=/' "$dir/setup-2000.ini" >"$work/NIMBARA.INI"
read -r address pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS=$address
cleanup() { kill "$server" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
(cd "$work" && NIMBARA_REGISTRY="$work/registry.conf" exec "$build/app/nbsetup" --headless NIMBARA.INI 2>"$work/nbsetup.log") &
server=$!
for _ in $(seq 1 300); do
  grep -q "Total lines read" "$work/nbsetup.log" 2>/dev/null && break
  sleep 0.1
done
"$build/bench/opc_browse_bench" "$@"
