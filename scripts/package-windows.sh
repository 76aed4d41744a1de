#!/usr/bin/env bash
# Builds the Windows installer (NSIS) and a zip of the same files beside it, in build/windows/dist:
# the program in its installed layout, any DLLs, and the Default sound pack. Then installs it
# silently under Wine and checks that the program and the pack arrived.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows/common.sh
windows_install_deps

prefix=$(bash scripts/windows/build-deps.sh | tail -1)
export FERROW_WINDOWS_DEPS=$prefix
cmake --preset windows -DFERROW_WINDOWS_DEPS="$prefix" >/dev/null
cmake --build --preset windows --target ferrowsocial_installed
build=$PWD/build/windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
dist=$build/dist
stage=$dist/FerrowSocial-$version
rm -rf "$dist"
mkdir -p "$dist"
cmake --install "$build" --prefix "$stage" >/dev/null
x86_64-w64-mingw32-strip "$stage/bin/FerrowSocial.exe"
setup=$dist/FerrowSocial-$version-setup.exe
# makensis reads the files relative to the script, so it runs from a copy beside the stage.
cp scripts/windows/ferrowsocial.nsi "$dist/"
(cd "$dist" && makensis -V2 -DSTAGE="FerrowSocial-$version" -DOUTFILE="$(basename "$setup")" \
  -DVERSION="$version" ferrowsocial.nsi)
rm "$dist/ferrowsocial.nsi"
(cd "$dist" && zip -qr "FerrowSocial-$version-windows.zip" "FerrowSocial-$version")

# The installer, run silently in a throw-away Wine prefix, puts every file in place.
windows_wine_prefix
target='C:\FerrowSocial-check'
wine64 "$setup" /S "/D=$target" >/dev/null 2>&1
wineserver -w
installed=$WINEPREFIX/drive_c/FerrowSocial-check
status=0
for f in bin/FerrowSocial.exe share/ferrowsocial/sounds/Default/error.ogg Uninstall.exe; do
  [ -f "$installed/$f" ] || { echo "Windows installer: $f was not installed" >&2; status=1; }
done
menu=$(find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name 'FerrowSocial.lnk' | head -1)
[ -n "$menu" ] || { echo "Windows installer: no Start-menu entry" >&2; status=1; }
[ $status -eq 0 ] && echo "Windows installer: $(basename "$setup") and its zip in $dist, both checked"
ls -l "$dist"/*.exe "$dist"/*.zip
exit $status
