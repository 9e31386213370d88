#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan, and runs each for
# SECONDS seconds (default 120) from the seed corpus.
# Usage: fuzz/run_fuzz.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
build=${2:-$here/build-fuzz}
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DNBSETUP_FUZZ=ON \
  -DNBSETUP_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_loader fuzz_scanner fuzz_arrays >/dev/null
for target in loader scanner arrays; do
  work=$(mktemp -d)
  cp -r "$here/fuzz/corpus/$target/." "$work/"
  echo "== fuzz_$target for ${seconds}s"
  status=0
  (cd "$work" && "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=65536 \
    -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$here/build-fuzz/" \
    "$work" >"$work.log" 2>&1) || status=$?
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|artifact_prefix)' "$work.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$work.log"
    echo "fuzz_$target failed; the input is in build-fuzz/" >&2
    exit "$status"
  fi
  rm -rf "$work" "$work.log"
done
