#!/usr/bin/env bash
# Compile-checks the Windows side of the platform layer with MinGW, so code that only a Windows
# build would compile is still checked here (syntax and types; nothing is linked or run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
includes=$(mktemp -d)
trap 'rm -rf "$includes"' EXIT
# nlohmann::json is header-only; give the cross compiler that header and nothing else of the host.
ln -s /usr/include/nlohmann "$includes/nlohmann"
status=0
for file in src/platform/*.cpp src/platform/windows/*.cpp; do
  # The root store needs OpenSSL built for Windows; the Windows step (scripts/windows/ci.sh) builds
  # and tests it with the cross-built libraries.
  [ "$file" = src/platform/windows/root_store.cpp ] && continue
  x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Wall -DJSON_USE_IMPLICIT_CONVERSIONS=0 \
    -Isrc -I"$includes" "$file" || status=1
done
[ $status -eq 0 ] && echo "Windows platform layer: all files compile"
exit $status
