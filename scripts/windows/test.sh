#!/usr/bin/env bash
# Builds the Windows program and its unit, service and controller tests with MinGW and runs them
# under Wine, then starts the program under Wine on a virtual display: without a JAWS process it
# must refuse, and with the stand-in jfw.exe running it must open its window and then exit cleanly.
#
#   bash scripts/windows/test.sh [--no-program]
#   bash scripts/windows/test.sh --build-only    the libraries and the build, nothing run
#
# Tests that cannot pass under Wine are listed, each with its reason, in
# tests/windows/wine-exclusions.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/windows/common.sh
windows_install_deps

# Its lines go on to stderr as they come; not through /dev/stderr, which would reopen a log
# file that stderr is and write it over from its start.
prefix=$(bash scripts/windows/build-deps.sh | tee >(cat >&2) | tail -1)
export FERROW_WINDOWS_DEPS=$prefix
cmake --preset windows -DFERROW_WINDOWS_DEPS="$prefix" >/dev/null
cmake --build --preset windows
[ "${1:-}" = --build-only ] && exit 0
build=$PWD/build/windows

windows_wine_prefix
# The filter gtest takes: every excluded test after a "-", joined by ":".
exclusions=$(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' tests/windows/wine-exclusions.txt |
  paste -sd: -)
status=0
for group in unit service controller; do
  exe=$build/tests/ferrow_${group}_tests.exe
  echo "Windows ${group} tests under Wine:"
  # The tests read their fixtures by the clone's path, which Wine's Z: drive maps one to one.
  # Wine may end with 0 after a crash it caught: gtest's own closing line must be there too.
  out=$build/wine-${group}.log
  if ! (cd "$build/tests" && timeout 1200 wine64 "$exe" --gtest_brief=1 \
    ${exclusions:+--gtest_filter=-$exclusions}) 2>&1 | tee "$out" ||
    ! grep -q '^\[  PASSED  \]' "$out" || grep -q '^\[  FAILED  \]' "$out"; then
    echo "Windows ${group} tests: FAILED" >&2
    status=1
  fi
done

if [ "${1:-}" != --no-program ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" bash scripts/windows/program-check.sh "$build" || status=1
fi
wineserver -k 2>/dev/null || true
exit $status
