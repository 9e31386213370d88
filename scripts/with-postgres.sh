#!/usr/bin/env bash
# Runs a command next to a throwaway PostgreSQL cluster (Debian's postgresql
# package): a new cluster in a temporary directory, its server listening on a Unix
# socket in that directory only (no TCP), one database, all stopped and removed
# when the command ends, however it ends. The command finds the server through
#   NBSETUP_PG_HOST      the socket directory
#   NBSETUP_PG_PORT      the port that names the socket
#   NBSETUP_PG_DATABASE  the database
#   NBSETUP_PG_USER      a superuser of the cluster (no password: trust on the socket)
# NBSETUP_PG_FSYNC=off (the default for tests) skips the server's flushes to disk;
# benchmarks set it to on.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: with-postgres.sh COMMAND [ARG...]" >&2; exit 2; }

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bin" ] && [ -x "$bin/initdb" ] || { echo "with-postgres.sh: PostgreSQL is not installed (apt-get install postgresql)" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/nbsetup-pg.XXXXXX")
port=5432
user=nbsetup
database=nbsetup_test
fsync=${NBSETUP_PG_FSYNC:-off}

# The server refuses to run as root: it runs as the postgres account then.
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$dir"
  as_owner=(runuser -u postgres --)
fi

stop() {
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT TERM

"${as_owner[@]}" "$bin/initdb" -D "$dir/data" -A trust -U "$user" -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
"${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
  -o "-c listen_addresses='' -k $dir -p $port -c fsync=$fsync -c synchronous_commit=$([ "$fsync" = on ] && echo on || echo off) -c full_page_writes=$fsync" \
  start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
"${as_owner[@]}" "$bin/createdb" -h "$dir" -p "$port" -U "$user" "$database"

export NBSETUP_PG_HOST="$dir" NBSETUP_PG_PORT="$port" NBSETUP_PG_DATABASE="$database" NBSETUP_PG_USER="$user"
"$@"
