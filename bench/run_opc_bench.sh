#!/usr/bin/env bash
# The data-access server on the generated 2,000-station setup: the flat address
# space through the string enumerator in batches of 1,000, and 1,000 items read in
# one Read next to 1,000 SingleItem gets. Starts a private bus and NBSetup headless.
# Usage: bench/run_opc_bench.sh [BUILD_DIR] [opc_browse_bench flags]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift || true
source "$here/bench/private_server.sh"
setup=$(generated_setup_without_database "$here" "${NBSETUP_BENCH_DIR:-$(mktemp -d)}")
cmake --build "$build" --target nbsetup opc_browse_bench >/dev/null
start_private_server "$build" "$setup"
"$build/bench/opc_browse_bench" "$@"
