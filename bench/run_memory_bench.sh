#!/usr/bin/env bash
# Peak memory of the real program loading the generated setups (200, 500 and 2,000
# stations x 20 sensors) headless, with no default database: its VmHWM once the
# load is done, next to the file's size and the budget of three times the file
# plus 20 MB. Each run has a private D-Bus session of its own.
# Usage: bench/run_memory_bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
gen=${NBSETUP_GEN_SETUP:-$here/../shared/tools/gen_setup.py}
dir=${NBSETUP_BENCH_DIR:-$(mktemp -d)}
cmake --build "$build" --target nbsetup >/dev/null

# Runs inside the private session: starts the program, waits for the end of the
# load, prints "seconds peak_kB".
measure() {
  local home=$1 binary=$2
  cd "$home"
  local start=$(date +%s.%N)
  NIMBARA_REGISTRY="$home/registry.conf" "$binary" --headless NIMBARA.INI 2>"$home/status.log" &
  local pid=$!
  until grep -q "No default database is selected" "$home/status.log"; do
    kill -0 "$pid" 2>/dev/null || { echo "nbsetup ended early" >&2; tail "$home/status.log" >&2; exit 1; }
    sleep 0.1
  done
  local end=$(date +%s.%N)
  local peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
  kill -TERM "$pid"
  wait "$pid" || true
  awk -v a="$start" -v b="$end" -v p="$peak" 'BEGIN { printf "%.2f %d\n", b - a, p }' 
}
export -f measure

printf "%-9s %10s %10s %8s %12s %9s\n" stations "file MB" "peak MB" "x file" "budget MB" "load s"
for n in 200 500 2000; do
  file="$dir/setup-$n.ini"
  [ -f "$file" ] || python3 "$gen" --stations "$n" --sensors-per-station 20 --out "$file" 2>/dev/null
  home=$(mktemp -d)
  # No default database: the load is the file's alone.
  sed 's/^DefaultDB=.*/DefaultDB=/' "$file" >"$home/NIMBARA.INI"
  read -r seconds peak < <(dbus-run-session -- bash -c "measure '$home' '$build/app/nbsetup'" 2>/dev/null)
  bytes=$(stat -c %s "$home/NIMBARA.INI")
  awk -v n="$n" -v b="$bytes" -v p="$peak" -v s="$seconds" 'BEGIN {
    mb = b / 1048576; peak = p / 1024;
    printf "%-9d %10.1f %10.1f %8.1f %12.1f %9.2f\n", n, mb, peak, peak / mb, 3 * mb + 20, s }'
  rm -rf "$home"
done
