#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the tree a user's desktop reads:
# the binary answering --version and --help without a display, the sound pack where the binary
# looks for it, a valid desktop file and metainfo, the icon and the man page.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR APP_ID VERSION DATA_FROM_BINDIR
set -euo pipefail
build=$1 source=$2 app_id=$3 version=$4 data_from_bindir=$5
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

bin="$prefix/bin/ferrowsocial"
[ -x "$bin" ] || fail "no executable $bin"
root="$prefix/data-root"
mkdir "$root"
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS FERROW_DATA_ROOT="$root" "$bin" "$@"; }
[ "$(run --version)" = "FerrowSocial $version" ] || fail "--version printed '$(run --version)'"
help=$(run --help)
grep -q '^Usage: ferrowsocial' <<<"$help" || fail "--help printed '$help'"
grep -qF "Data folder: $root/FerrowSocial" <<<"$help" || fail "--help names no data folder: $help"
[ -z "$(ls -A "$root")" ] || fail "--help wrote into the data root"

pack="$prefix/bin/$data_from_bindir/sounds/Default"
[ -d "$pack" ] || fail "no sound pack at $pack, where the binary looks"
diff -r "$source/data/sounds/Default" "$pack" || fail "installed pack differs from data/sounds/Default"

desktop="$prefix/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Categories=Network;InstantMessaging;' "$desktop" || fail "categories"
grep -q '^Keywords=.*Mastodon;.*Bluesky;' "$desktop" || fail "keywords"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name is not the installed binary"

metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo"
appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo release is not $version"

icon="$prefix/share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$desktop").svg"
[ -f "$icon" ] || fail "no icon $icon for the desktop file"
python3 -c 'import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]); sys.exit(d.documentElement.tagName != "svg")' "$icon" \
  || fail "icon is not an SVG document"

man="$prefix/share/man/man1/ferrowsocial.1.gz"
[ -f "$man" ] || fail "no man page"
page=$(MANWIDTH=80 man -l "$man" 2>/dev/null)
for section in NAME SYNOPSIS OPTIONS FILES; do
  grep -q "^$section" <<<"$page" || fail "man page lacks $section"
done
grep -q -- '--version' <<<"$page" || fail "man page does not document --version"
echo "install tree under a temporary prefix: ok"
