#!/usr/bin/env bash
# Builds the benchmarks in bench/ with optimisation and runs each of them; the GUI benchmark runs
# under Xvfb in a D-Bus session of its own, as the GUI tests do. Arguments go to the GUI benchmark
# (a path to the statuses it shows).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset bench -DFERROW_GUI=ON
cmake --build --preset bench
for program in build/bench/bench/*_bench; do
  [ -x "$program" ] || continue
  case "$program" in
    */posts_list_gui_bench) bash tests/run_gui.sh "$program" "$@" ;;
    */startup_gui_bench) bash tests/run_gui.sh "$program" ;;
    *) "$program" ;;
  esac
done
