#!/usr/bin/env bash
# Installs what the build and tests need, builds, and runs every test.
#   bash scripts/test.sh          the full build with the user interface (preset "dev")
#   bash scripts/test.sh nogui    everything that needs no wxWidgets (preset "nogui")
# Arguments after the preset go to ctest (for example -LE peer).
# FERROW_UNITY_CORE=ON compiles the core libraries as unity files (CI's cold build: each file
# otherwise parses the same headers again); unset, the folder keeps what it was configured with.
# FERROW_BUILD_DIR builds the preset in that folder instead of its own. CI builds the one without
# wxWidgets in the full build's folder, where ninja finds every object of the core and its tests
# up to date, compiled with the same commands, and links nothing again. The wxWidgets entries of
# the cache go first, so the configure finds nothing of it, as in a folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-dev}
shift || true
if [ "$preset" = nogui ]; then export FERROW_GUI=OFF; fi
options=()
if [ -n "${FERROW_UNITY_CORE:-}" ]; then options+=(-DFERROW_UNITY_CORE="$FERROW_UNITY_CORE"); fi
bash scripts/install-deps.sh
if [ -n "${FERROW_BUILD_DIR:-}" ]; then
  cmake --preset "$preset" -B "$FERROW_BUILD_DIR" -U 'wxWidgets*' "${options[@]}"
  cmake --build "$FERROW_BUILD_DIR"
  # The test presets' options, for a folder that is not the preset's.
  ctest --test-dir "$FERROW_BUILD_DIR" --output-on-failure -j 4 --timeout 300 "$@"
  exit
fi
cmake --preset "$preset" "${options[@]}"
cmake --build --preset "$preset"
ctest --preset "$preset" "$@"
