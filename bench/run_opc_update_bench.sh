#!/usr/bin/env bash
# The data-access update pass in process: 100,000 active items of the generated
# 2,000-station setup in 10 groups at 200 ms, against reading the same items by
# handle in a plain loop.
# Usage: bench/run_opc_update_bench.sh [BUILD_DIR] [--passes N]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true
gen=${NBSETUP_GEN_SETUP:-$here/../shared/tools/gen_setup.py}
dir=${NBSETUP_BENCH_DIR:-$(mktemp -d)}
[ -f "$dir/setup-2000.ini" ] ||
  python3 "$gen" --stations 2000 --sensors-per-station 20 --out "$dir/setup-2000.ini" 2>/dev/null
cmake --build "$build" --target opc_update_bench >/dev/null
"$build/bench/opc_update_bench" "$dir/setup-2000.ini" "$@"
