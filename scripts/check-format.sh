#!/usr/bin/env bash
# Fails when a C++ source file differs from what .clang-format makes of it, and names each one.
#   bash scripts/check-format.sh         check
#   bash scripts/check-format.sh --fix   format them in place
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || bash scripts/install-deps.sh
mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
status=0
for file in "${files[@]}"; do
  if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "not formatted: $file (bash scripts/check-format.sh --fix)"
    status=1
  fi
done
[ $status -eq 0 ] && echo "All ${#files[@]} source files are formatted."
exit $status
