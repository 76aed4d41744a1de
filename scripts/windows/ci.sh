#!/usr/bin/env bash
# The Windows step of CI (its last): the libraries (built once per
# machine into a cache outside the clone; the first lines say whether it was cold or warm), the
# program and its core tests under Wine, the program's start-up check, and the installer.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# CI builds the libraries beside its other steps and passes their lines here.
if [ -n "${FERROW_WINDOWS_DEPS_LOG:-}" ]; then
  cp "$FERROW_WINDOWS_DEPS_LOG" "$log"
else
  bash scripts/windows/build-deps.sh | tee "$log"
fi
case $(grep -m1 'Windows dependencies:' "$log") in
  *"warm cache"*) echo "Windows CI step: WARM dependency cache" ;;
  *) echo "Windows CI step: COLD dependency cache (built now; later runs on this machine reuse it)" ;;
esac
bash scripts/windows/test.sh
bash scripts/package-windows.sh
echo "Windows CI step: done in $((SECONDS - started)) s"
