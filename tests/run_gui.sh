#!/usr/bin/env bash
# Runs a GUI test binary under Xvfb inside its own D-Bus session, so the accessibility bus
# starts on demand and GTK's bridge exposes the windows through AT-SPI. HOME and the XDG
# folders point at a temporary folder: the accessibility stack writes sockets and caches there.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
       XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" GTK_A11Y=atspi
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# In a process namespace of its own where the system allows one, the program's screen-reader
# check sees only the stand-ins the test starts, not another test's or the user's own Orca.
isolate=()
if unshare --pid --fork --mount-proc true 2>/dev/null; then
  isolate=(unshare --pid --fork --mount-proc)
fi
exec "${isolate[@]}" dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" "$@"
