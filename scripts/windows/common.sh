# Shared by the Windows scripts: the packages they need, and the cross tools.
# shellcheck shell=bash

windows_install_deps() {
  bash "$(dirname "${BASH_SOURCE[0]}")/../install-deps.sh" windows
}
