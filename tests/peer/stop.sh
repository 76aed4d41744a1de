#!/usr/bin/env bash
# Stops the network that start.sh started (only that one: by its process id and data folder).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
if [ -f "$state/network.pid" ]; then
  pid=$(cat "$state/network.pid")
  if kill -TERM "$pid" 2>/dev/null; then
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
  fi
  rm -f "$state/network.pid"
fi
if [ -n "$pg_bin" ] && [ -f "$state/pg/postmaster.pid" ]; then
  as_postgres "$pg_bin/pg_ctl" -D "$state/pg" -m fast -w stop >/dev/null
fi
rm -f "$state/ready.json"
exit 0
