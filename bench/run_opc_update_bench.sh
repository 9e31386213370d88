#!/usr/bin/env bash
# The data-access update pass: 100,000 active items of the generated 2,000-station
# setup in 10 groups at 200 ms.
#   in process (default): the pass against reading the same items by handle in a
#     plain loop, with no item changing and with 1 % changing per cycle;
#   --bus: a client of NBSetup on a private bus subscribes to the same, and counts
#     the callbacks it receives while a writer changes 1 % of the items per pulse.
# Usage: bench/run_opc_update_bench.sh [BUILD_DIR] [--bus] [--passes N | --seconds S]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift || true
bus=0
if [ "${1:-}" = "--bus" ]; then
  bus=1
  shift
fi
source "$here/bench/private_server.sh"
setup=$(generated_setup_without_database "$here" "${NBSETUP_BENCH_DIR:-$(mktemp -d)}")
if [ $bus = 0 ]; then
  cmake --build "$build" --target opc_update_bench >/dev/null
  "$build/bench/opc_update_bench" "$setup" "$@"
else
  cmake --build "$build" --target nbsetup >/dev/null
  start_private_server "$build" "$setup"
  /usr/bin/python3 "$here/bench/opc_subscription_bench.py" "$@"
fi
