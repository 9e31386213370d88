# Sourced by the channel benchmarks: a private session bus and NBSetup headless on
# a setup file, both stopped (with any pids in extra_pids) when the script exits.
#   start_private_server BUILD_DIR SETUP_FILE [VAR=value ...]
# exports DBUS_SESSION_BUS_ADDRESS and sets work (NBSetup's directory, whose
# nbsetup.log holds its status lines) and server_pid.

stop_private_server() {
  kill ${extra_pids:-} "$server_pid" 2>/dev/null || true
  kill "$bus_pid" 2>/dev/null || true
  rm -rf "$work"
}

start_private_server() {
  local build=$1 setup=$2
  shift 2
  work=$(mktemp -d)
  cp "$setup" "$work/NIMBARA.INI"
  read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
  export DBUS_SESSION_BUS_ADDRESS
  trap stop_private_server EXIT
  (cd "$work" && exec env NIMBARA_REGISTRY="$work/registry.conf" "$@" "$build/app/nbsetup" --headless NIMBARA.INI 2>"$work/nbsetup.log") &
  server_pid=$!
  for _ in $(seq 1 300); do
    grep -q "Total lines read" "$work/nbsetup.log" 2>/dev/null && break
    sleep 0.1
  done
}

# The generated 2,000-station setup in dir, with no default database (with one, the
# first start imports the setup into it while the benchmark runs); its path.
generated_setup_without_database() {
  local here=$1 dir=$2
  local gen=${NBSETUP_GEN_SETUP:-$here/../shared/tools/gen_setup.py}
  [ -f "$dir/setup-2000.ini" ] || python3 "$gen" --stations 2000 --sensors-per-station 20 --out "$dir/setup-2000.ini" 2>/dev/null
  sed 's/^DefaultDB=.*/DefaultDB=/' "$dir/setup-2000.ini" >"$dir/setup-2000-nodb.ini"
  echo "$dir/setup-2000-nodb.ini"
}
