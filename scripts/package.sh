#!/usr/bin/env bash
# Builds the Debian package with CPack (build/package/packages/ferrowsocial_<version>_<arch>.deb),
# checks its file list and control fields, runs the packaged binary's --version from an unpacked
# root, lets apt resolve its dependencies (as root), and prints lintian's findings.
# Set DEBFULLNAME and DEBEMAIL to sign the package as its maintainer.
set -euo pipefail
cd "$(dirname "$0")/.."
FERROW_GUI=ON bash scripts/install-deps.sh

build=${FERROW_PACKAGE_BUILD_DIR:-build/package}
app_id=org.ferrowsocial.FerrowSocial
# The development build's type and flags (warnings are errors exactly when they are there); CPack
# strips the binary. In a folder of its own its objects come from ccache after the test command;
# with FERROW_PACKAGE_BUILD_DIR=build/dev, as in CI, the test command's folder is configured for
# the package and nothing is compiled or linked again.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERROW_GUI=ON -DFERROW_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build"
rm -rf "$build/packages"
cpack --config "$build/CPackConfig.cmake" -B "$PWD/$build/packages" >/dev/null
deb=$(ls "$build"/packages/ferrowsocial_*.deb)
echo "package: $deb"

fail() { echo "FAIL: $*" >&2; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }

# Every file is one we meant to ship, and every one we meant to ship is there.
expected=$(
  echo ./usr/bin/ferrowsocial
  echo ./usr/share/applications/$app_id.desktop
  echo ./usr/share/metainfo/$app_id.metainfo.xml
  echo ./usr/share/icons/hicolor/scalable/apps/$app_id.svg
  echo ./usr/share/man/man1/ferrowsocial.1.gz
  echo ./usr/share/doc/ferrowsocial/changelog.gz
  echo ./usr/share/doc/ferrowsocial/copyright
  for f in data/sounds/Default/*; do echo "./usr/share/ferrowsocial/sounds/Default/${f##*/}"; done
)
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
if ! diff <(sort <<<"$expected") <(echo "$actual"); then
  fail "file list differs from the expected one (< missing, > unexpected)"
fi

depends=$(field Depends)
echo "Depends: $depends"
echo "Recommends: $(field Recommends)"
[ "$(field Recommends)" = "orca, speech-dispatcher" ] || fail "Recommends is '$(field Recommends)'"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

# Every library the packaged program links, and every one it opens itself (the build's one list,
# read from the sources in src/platform/linux/on_demand), comes from a package that Depends
# names: the loader's would fail at exec, the others at their first use.
on_demand=$(sed -n 's/^FERROW_ON_DEMAND_SONAMES:INTERNAL=//p' "$build/CMakeCache.txt" | tr ';' ' ')
[ -n "$on_demand" ] || fail "the build did not list the libraries opened on demand"
linked=$(readelf -d "$root/usr/bin/ferrowsocial" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
[ -n "$linked" ] || fail "readelf found no library the program links"
depended=$(tr ',|' '\n' <<<"$depends" | sed 's/(.*)//; s/:any//; s/[[:space:]]//g' | sort -u)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for soname in $linked $on_demand; do
  # The package of this architecture's copy, as the loader would find it.
  owner=$(dpkg-query -S "*/$multiarch/$soname" 2>/dev/null | sed -n '1s/[:,].*//p' || true)
  [ -n "$owner" ] || fail "no installed package holds $soname"
  grep -qx "$owner" <<<"$depended" || fail "Depends lacks $owner, which holds $soname"
done
echo "Depends names the package of each of the $(wc -w <<<"$linked") libraries linked and" \
  "$(wc -w <<<"$on_demand") opened on demand"
version=$(field Version)
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY FERROW_DATA_ROOT="$root/data" "$root/usr/bin/ferrowsocial" --version)
[ "$answer" = "FerrowSocial $version" ] || fail "the packaged binary says '$answer', the package $version"
[ -d "$root/usr/share/ferrowsocial/sounds/Default" ] || fail "no sound pack"
echo "unpacked and ran: $answer"

if [ "$(id -u)" -eq 0 ]; then
  # Only resolves the dependencies against the archive; nothing is installed.
  apt-get install --simulate --no-install-recommends "./$deb" >/dev/null || fail "apt cannot install it"
  echo "apt resolves its dependencies"
fi

# lintian's findings are reported, not fatal: they are for the maintainer to read.
lintian --info "$deb" | tee "$build/packages/lintian.txt" || true
echo "lintian: $(grep -c '^E:' "$build/packages/lintian.txt" || true) errors," \
  "$(grep -c '^W:' "$build/packages/lintian.txt" || true) warnings (in $build/packages/lintian.txt)"
