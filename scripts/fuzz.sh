#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and gives each a short run (ctest label "fuzz").
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset fuzz
cmake --build --preset fuzz --target fuzz_targets
ctest --test-dir build/fuzz -L fuzz --output-on-failure
