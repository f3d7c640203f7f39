#!/usr/bin/env bash
# Checks that every C++ source git tracks is laid out as .clang-format says (clang-format 14, as
# Debian 12 has it); with --fix, lays them out so.
#   scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
    echo "clang-format not found: bash scripts/install-deps.sh installs it" >&2
    exit 2
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    "$format" -i "${files[@]}"
else
    "$format" --dry-run --Werror "${files[@]}"
fi
