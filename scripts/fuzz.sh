#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and gives each a short run (ctest label "fuzz", a few
# seconds each). With --long [SECONDS] each target runs SECONDS (default 600) instead, keeping
# what it finds in build/asan/tests/fuzz_corpus/<target>/; crashes are written to build/asan/.
# The targets live in the AddressSanitizer build of the core (preset "asan"), so the sanitizer
# tests and the fuzzers share one configure and one compile of the library.
set -euo pipefail
cd "$(dirname "$0")/.."
long=0
seconds=600
if [[ "${1:-}" == "--long" ]]; then
  long=1
  [[ -n "${2:-}" ]] && seconds="$2"
fi
export FERROW_GUI=OFF
bash scripts/install-deps.sh
cmake --preset asan
cmake --build --preset asan --target fuzz_targets
if [[ $long == 0 ]]; then
  # Each target runs for a fixed time on one core, so they run side by side, one per core.
  ctest --test-dir build/asan -L fuzz --output-on-failure -j "$(nproc)"
  exit
fi
status=0
for target in build/asan/tests/*_fuzz; do
  name=$(basename "$target")
  found=build/asan/tests/fuzz_corpus/$name
  mkdir -p "$found"
  # The same dictionary the short run gives the target (tests/fuzz/tests.cmake).
  dictionary=()
  [[ -f tests/fuzz/$name.dict ]] && dictionary=(-dict=tests/fuzz/"$name".dict)
  echo "== $name for $seconds s"
  "$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    "${dictionary[@]}" -artifact_prefix=build/asan/"$name"- "$found" tests/fuzz/corpus/"$name" ||
    status=1
done
exit $status
