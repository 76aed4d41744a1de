#!/usr/bin/env bash
# Installs what the build needs, builds the development program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev --target ferrowsocial
exec build/dev/src/ferrowsocial "$@"
