#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test:
# the unit tests once more under AddressSanitizer and UBSan, a short run of each
# fuzz target, then the whole suite through ctest.
# NBSETUP_FUZZ_SECONDS sets the fuzz run (default 15; 0 skips it).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$here/scripts/install-deps.sh"

echo "== build"
"$here/scripts/build.sh" "$here/build" -DNBSETUP_WERROR=ON

echo "== unit tests under AddressSanitizer and UBSan"
cmake -S "$here" -B "$here/build-asan" -G Ninja -DNBSETUP_SANITIZE=ON -DNBSETUP_WERROR=ON \
  -DNBSETUP_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$here/build-asan" --target store_tests records_tests channel_tests db_tests
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for suite in store_tests records_tests channel_tests; do
  "$here/build-asan/tests/$suite" --gtest_brief=1
done
# The database tests need their PostgreSQL server.
"$here/scripts/with-postgres.sh" "$here/build-asan/tests/db_tests" --gtest_brief=1
unset ASAN_OPTIONS UBSAN_OPTIONS

fuzz_seconds=${NBSETUP_FUZZ_SECONDS:-15}
if [ "$fuzz_seconds" != 0 ]; then
  echo "== fuzz targets, ${fuzz_seconds}s each"
  "$here/fuzz/run_fuzz.sh" "$fuzz_seconds" "$here/build-fuzz"
fi

echo "== all tests"
cd "$here/build"
ctest --output-on-failure -j "$jobs"
