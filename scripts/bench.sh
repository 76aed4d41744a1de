#!/usr/bin/env bash
# Builds the benchmarks in bench/ with optimisation and runs each of them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset bench
cmake --build --preset bench
for program in build/bench/bench/*_bench; do
  [ -x "$program" ] && "$program"
done
