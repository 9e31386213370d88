#!/usr/bin/env bash
# Generates setup files of 200 and 2,000 stations (20 sensors each) and runs the
# station and sensor record benchmarks against plain store look-ups, and the
# editing benchmarks against one walk over the store, in the same run.
# Usage: bench/run_record_bench.sh [BUILD_DIR] [extra benchmark flags]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true
gen=${NBSETUP_GEN_SETUP:-$here/../shared/tools/gen_setup.py}
dir=${NBSETUP_BENCH_DIR:-$(mktemp -d)}
for n in 200 2000; do
  [ -f "$dir/setup-$n.ini" ] || python3 "$gen" --stations "$n" --sensors-per-station 20 --out "$dir/setup-$n.ini" 2>/dev/null
done
cmake --build "$build" --target record_bench edit_bench >/dev/null
NBSETUP_BENCH_DIR=$dir "$build/bench/record_bench" "$@"
NBSETUP_BENCH_DIR=$dir "$build/bench/edit_bench" "$@"
