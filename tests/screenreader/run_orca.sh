#!/usr/bin/env bash
# Runs the Orca check in a process namespace of its own when the system allows one: Orca refuses
# to start while another process named orca runs for the same user (the stand-in screen readers
# of the GUI checks, or a user's own Orca), and the program looks for Orca among the processes it
# can see. Inside, tests/run_gui.sh gives it Xvfb and a D-Bus session.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if unshare --pid --fork --mount-proc true 2>/dev/null; then
  exec unshare --pid --fork --mount-proc "$here/../run_gui.sh" "$@"
fi
exec "$here/../run_gui.sh" "$@"
