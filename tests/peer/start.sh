#!/usr/bin/env bash
# Starts the local AT Protocol network in the background (a fresh PostgreSQL cluster, then PLC,
# PDS, AppView, the chat stand-in and the control service) and waits until it answers. Prints the
# file that holds its addresses; stop.sh ends it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bash "$here/stop.sh" >/dev/null 2>&1 || true
packages=$(bash "$here/install.sh")
if [ -z "$pg_bin" ]; then echo "PostgreSQL is not installed (Debian package postgresql)." >&2; exit 1; fi
mkdir -p "$state"
chmod 755 "$state"
rm -rf "$state/pg" "$state/ready.json"
mkdir -p "$state/pg"
[ "$(id -u)" = 0 ] && chown postgres: "$state/pg"
as_postgres "$pg_bin/initdb" -D "$state/pg" -U postgres -A trust >"$state/initdb.log"
if ! as_postgres "$pg_bin/pg_ctl" -D "$state/pg" -l "$state/pg/server.log" -w -t 30 \
    -o "-p $pg_port -c listen_addresses=127.0.0.1 -k $state/pg -c fsync=off -c max_connections=300" \
    start >/dev/null; then
  echo "PostgreSQL did not start on 127.0.0.1:$pg_port (is another server on that port?)." >&2
  tail -5 "$state/pg/server.log" >&2 || true
  exit 1
fi
# Redis is not used; the network only asks that a host is named.
DB_POSTGRES_URL="postgresql://postgres@127.0.0.1:$pg_port/postgres" REDIS_HOST=127.0.0.1:1 \
  NODE_PATH="$packages/node_modules" FERROW_PEER_READY="$state/ready.json" LOG_ENABLED=false \
  setsid node "$here/network.cjs" >"$state/network.log" 2>&1 </dev/null &
echo $! >"$state/network.pid"
for _ in $(seq 1 600); do
  if [ -s "$state/ready.json" ]; then
    echo "$state/ready.json"
    exit 0
  fi
  if ! kill -0 "$(cat "$state/network.pid")" 2>/dev/null; then break; fi
  sleep 0.2
done
echo "The local Bluesky network did not start:" >&2
tail -20 "$state/network.log" >&2 || true
bash "$here/stop.sh" >/dev/null 2>&1 || true
exit 1
