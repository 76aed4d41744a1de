#!/usr/bin/env bash
# Installs what the build needs, builds the development program and starts it.
#   bash scripts/run.sh [--start-orca] [program arguments...]
# The program refuses to start without the Orca screen reader of the same user; with
# --start-orca this script starts Orca first when it is not running.
set -euo pipefail
cd "$(dirname "$0")/.."

start_orca=no
args=()
for arg in "$@"; do
  if [ "$arg" = "--start-orca" ]; then start_orca=yes; else args+=("$arg"); fi
done

bash scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev --target ferrowsocial

# The program's own check: a process named orca of this user.
orca_running() { pgrep -u "$(id -u)" -x orca >/dev/null; }

if ! orca_running; then
  if [ "$start_orca" = no ]; then
    echo "Orca is not running: start it with 'orca &' (or Super+Alt+S on GNOME), or run 'bash scripts/run.sh --start-orca' to have it started first." >&2
    exit 1
  fi
  setsid orca >/dev/null 2>&1 < /dev/null &
  for _ in $(seq 50); do
    orca_running && break
    sleep 0.2
  done
  if ! orca_running; then
    echo "Orca did not start; run 'orca' in a terminal of your desktop session to see why." >&2
    exit 1
  fi
fi

exec build/dev/src/ferrowsocial "${args[@]}"
