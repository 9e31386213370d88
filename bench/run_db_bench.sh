#!/usr/bin/env bash
# Writes the generated 2,000-station, 40,000-sensor setup through the SQL back
# end on SQLite and on a throwaway PostgreSQL server (flushing to disk, as a real
# one does), next to the same rows in one transaction; then imports the whole
# setup (decode entries, log info and poll groups too), refreshes the loaded
# setup from the database, and refreshes it once more after a restart (saved
# without the records the database holds, loaded again: the start-up case).
# Usage: bench/run_db_bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
gen=${NBSETUP_GEN_SETUP:-$here/../shared/tools/gen_setup.py}
dir=${NBSETUP_BENCH_DIR:-$(mktemp -d)}
[ -f "$dir/setup-2000.ini" ] || python3 "$gen" --stations 2000 --sensors-per-station 20 --out "$dir/setup-2000.ini" 2>/dev/null
cmake --build "$build" --target db_write_bench db_transfer_bench >/dev/null
"$build/bench/db_write_bench" "$dir/setup-2000.ini" sqlite
NBSETUP_PG_FSYNC=on "$here/scripts/with-postgres.sh" "$build/bench/db_write_bench" "$dir/setup-2000.ini" postgres
"$build/bench/db_transfer_bench" "$dir/setup-2000.ini" sqlite
NBSETUP_PG_FSYNC=on "$here/scripts/with-postgres.sh" "$build/bench/db_transfer_bench" "$dir/setup-2000.ini" postgres
