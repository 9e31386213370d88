#!/usr/bin/env bash
# One automation call (SingleItem get, and a 76-element GetStationSetup) against an
# echo service that sends the same values in the same D-Bus types, at 1, 4 and 16
# clients. Starts a private bus, NBSetup headless on a generated 2,000-station setup
# and the echo service.
# Usage: bench/run_com_bench.sh [BUILD_DIR] [extra benchmark flags]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift || true
source "$here/bench/private_server.sh"
setup=$(generated_setup_without_database "$here" "${NBSETUP_BENCH_DIR:-$(mktemp -d)}")
cmake --build "$build" --target nbsetup com_echo_service com_call_bench >/dev/null
start_private_server "$build" "$setup"
# The echo takes its answers from the running NBSetup, so both send the same values.
"$build/bench/com_echo_service" &
extra_pids=$!
for _ in $(seq 1 100); do
  dbus-send --address="$DBUS_SESSION_BUS_ADDRESS" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner string:com.orvane.NBSetup.Echo >/dev/null 2>&1 && break
  sleep 0.1
done
# Without flags: eight runs of each case, NBSetup and echo interleaved at random so
# that the machine's drift falls on both alike; medians reported.
[ $# -gt 0 ] || set -- --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true
"$build/bench/com_call_bench" --benchmark_out="$work/result.json" --benchmark_out_format=json "$@"
# The ratio of each case to its echo, from the medians (or the single runs).
python3 - "$work/result.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
pick = [r for r in runs if r.get("aggregate_name", "median") == "median"]
times = {}
for r in pick:
    name, arg, _, threads = r["run_name"].split("/")
    times[(name, threads, arg)] = (r["real_time"], r["items_per_second"])
print(f"{'call':<22}{'clients':>8}{'NBSetup us':>12}{'echo us':>10}{'ratio':>7}{'NBSetup calls/s':>17}")
for (name, threads, arg), (t, rate) in sorted(times.items(), key=lambda k: (k[0][0], int(k[0][1].split(":")[1]), k[0][2])):
    if arg != "0" or (name, threads, "1") not in times:
        continue
    echo = times[(name, threads, "1")][0]
    print(f"{name[3:]:<22}{threads.split(':')[1]:>8}{t / 1000:>12.1f}{echo / 1000:>10.1f}"
          f"{t / echo:>7.2f}{rate:>17.0f}")
PY
