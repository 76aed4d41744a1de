#!/usr/bin/env bash
# Builds the core without wxWidgets under the sanitizers and runs its tests.
#   bash scripts/sanitize.sh          both builds
#   bash scripts/sanitize.sh asan     unit, service and controller tests, AddressSanitizer and UBSan
#                                     (clang; the same build holds the fuzz targets of fuzz.sh)
#   bash scripts/sanitize.sh tsan     service and controller tests, ThreadSanitizer
# The sanitizer options and the suppressions (tests/sanitizers/) come with the ctest presets.
set -euo pipefail
cd "$(dirname "$0")/.."
export FERROW_GUI=OFF
bash scripts/install-deps.sh
presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then presets=(asan tsan); fi
for preset in "${presets[@]}"; do
  case "$preset" in
    asan|tsan) ;;
    *) echo "unknown sanitizer build: $preset (asan or tsan)" >&2; exit 2 ;;
  esac
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
