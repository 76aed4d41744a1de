#!/usr/bin/env bash
# Installs what the build and tests need, builds, and runs every test.
#   bash scripts/test.sh          the full build with the user interface (preset "dev")
#   bash scripts/test.sh nogui    everything that needs no wxWidgets (preset "nogui")
# Arguments after the preset go to ctest (for example -LE peer).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-dev}
shift || true
if [ "$preset" = nogui ]; then export FERROW_GUI=OFF; fi
bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" "$@"
