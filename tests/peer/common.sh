# Shared by start.sh and stop.sh: where the network keeps its state, and the PostgreSQL tools.
state=${FERROW_PEER_STATE:-/tmp/ferrow-bluesky-peer}
pg_port=${FERROW_PEER_PG_PORT:-2580}
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
# initdb refuses to run as root, and the cluster belongs to the postgres user.
as_postgres() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
