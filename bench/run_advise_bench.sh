#!/usr/bin/env bash
# One item changed 10,000 times in a row, delivered to 1, 10 and 100 clients as DDE
# advises and as the automation channel's item-change events, in the same run.
# Starts a private bus and NBSetup headless on a small setup, with the automation
# objects of a client that left released after 0.1 s (not 10 s), so that one run's
# clients are gone before the next.
# Usage: bench/run_advise_bench.sh [BUILD_DIR] [advise_fanout_bench flags]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift || true
source "$here/bench/private_server.sh"
cmake --build "$build" --target nbsetup advise_fanout_bench >/dev/null
setup=$(mktemp)
printf '[General]\r\nVersion=3\r\n' >"$setup"
start_private_server "$build" "$setup" NBSETUP_CLIENT_GRACE_MS=100
rm -f "$setup"
"$build/bench/advise_fanout_bench" "$@"
# Nothing may have been dropped on the way: the writer keeps within the sinks' bounds.
if grep -E "Error 180|Error 312" "$work/nbsetup.log"; then
  echo "deliveries were missed (above)" >&2
  exit 1
fi
