#!/usr/bin/env bash
# Golden-file tests of the loader: every CASE.ini here is loaded with nbsetupdump
# (with the names listed in CASE.names, one per line, read back through the access
# layer) and the output compared with CASE.expected.
# Usage: run_golden.sh NBSETUPDUMP [--update]
set -uo pipefail
dump=$1
update=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
passed=0
for ini in "$here"/*.ini; do
  name=$(basename "$ini" .ini)
  cp "$ini" "$work/"
  names=()
  [ -f "$here/$name.names" ] && mapfile -t names < "$here/$name.names"
  (cd "$work" && "$dump" "$name.ini" "${names[@]}") > "$work/$name.out"
  if [ "$update" = "--update" ]; then
    cp "$work/$name.out" "$here/$name.expected"
  elif cmp -s "$work/$name.out" "$here/$name.expected"; then
    passed=$((passed + 1))
  else
    echo "golden case $name differs:"
    diff -a "$here/$name.expected" "$work/$name.out" | head -40
    failed=$((failed + 1))
  fi
done
echo "golden: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
