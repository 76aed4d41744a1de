# Shared by the Windows scripts: the packages they need, and the cross tools.
# shellcheck shell=bash

windows_install_deps() {
  bash "$(dirname "${BASH_SOURCE[0]}")/../install-deps.sh" windows
}

# A Wine prefix of its own in a temporary folder, removed on exit; Wine says nothing unless asked.
windows_wine_prefix() {
  # Debian keeps wine64 and wineserver out of the PATH, behind its "wine" wrapper.
  export PATH=/usr/lib/wine:$PATH
  WINEPREFIX=$(mktemp -d /tmp/ferrow-wine.XXXXXX)
  export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEARCH=win64
  # No Mono or Gecko installer dialogs: nothing here needs .NET or the HTML engine.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
  wine64 wineboot --init >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
}
