#!/usr/bin/env bash
# One automation call (SingleItem get, and a 76-element GetStationSetup) against an
# echo service of the same D-Bus types, at 1, 4 and 16 clients. Starts a private
# bus, NBSetup headless on a generated 2,000-station setup and the echo service.
# Usage: bench/run_com_bench.sh [BUILD_DIR] [extra benchmark flags]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift || true
gen=${NBSETUP_GEN_SETUP:-$here/../shared/tools/gen_setup.py}
dir=${NBSETUP_BENCH_DIR:-$(mktemp -d)}
[ -f "$dir/setup-2000.ini" ] || python3 "$gen" --stations 2000 --sensors-per-station 20 --out "$dir/setup-2000.ini" 2>/dev/null
cmake --build "$build" --target nbsetup com_echo_service com_call_bench >/dev/null

work=$(mktemp -d)
cp "$dir/setup-2000.ini" "$work/NIMBARA.INI"
read -r address pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS=$address
cleanup() { kill "$server" "$echo" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
(cd "$work" && NIMBARA_REGISTRY="$work/registry.conf" exec "$build/app/nbsetup" --headless NIMBARA.INI 2>"$work/nbsetup.log") &
server=$!
"$build/bench/com_echo_service" &
echo=$!
for _ in $(seq 1 300); do
  grep -q "Total lines read" "$work/nbsetup.log" 2>/dev/null && break
  sleep 0.1
done
# Without flags: eight runs of each case, NBSetup and echo interleaved at random so
# that the machine's drift falls on both alike; medians reported.
[ $# -gt 0 ] || set -- --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true
"$build/bench/com_call_bench" "$@"
