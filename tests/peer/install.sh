#!/usr/bin/env bash
# Installs the local AT Protocol network outside the clone, keyed by the lockfile and the Node.js
# version, and prints the folder. A folder that is already complete is reused as it is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
key=$( (sha256sum "$here/package-lock.json" | cut -c1-16; node --version) | tr -d '\n')
root=${FERROW_PEER_CACHE:-/var/cache/ferrow-bluesky-peer}
dir="$root/$key"
if [[ -f "$dir/.complete" ]]; then
  echo "$dir"
  exit 0
fi
mkdir -p "$root"
# One install at a time: CI starts one early in the background, and a test that needs the network
# before it is done waits here for it instead of installing a second copy beside it.
exec 9>"$root/.lock"
flock 9
if [[ -f "$dir/.complete" ]]; then
  echo "$dir"
  exit 0
fi
work=$(mktemp -d "$root/.install.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$here/package.json" "$here/package-lock.json" "$here/.prebuild-installrc" "$work/"
cd "$work"
# No package runs its install script except the one native module the servers need; it is built
# from source (its prebuilt download is out of reach) without optimisation, which is much faster.
npm ci --ignore-scripts --no-audit --no-fund >&2
CFLAGS=-O0 CXXFLAGS=-O0 npm rebuild better-sqlite3 --foreground-scripts >&2
node -e 'require("better-sqlite3")(":memory:").close()' >&2
touch .complete
rm -rf "$dir"
mv "$work" "$dir"
trap - EXIT
echo "$dir"
