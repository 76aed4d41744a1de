#!/usr/bin/env bash
# Runs a command against a freshly started local Bluesky network and stops the network after:
#   bash tests/peer/run.sh build/dev/tests/peer/ferrow_bluesky_peer_tests
# The command finds the network's addresses in the file named by FERROW_BLUESKY_PEER.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
trap 'bash "$here/stop.sh"' EXIT
FERROW_BLUESKY_PEER=$(bash "$here/start.sh")
export FERROW_BLUESKY_PEER
"$@"
