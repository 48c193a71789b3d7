#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format (with the
# checked-in .clang-format) makes of it. `clang-format -i` on the files it
# names fixes them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
command -v clang-format >/dev/null || { echo "clang-format not installed (scripts/deps.sh installs it)" >&2; exit 1; }
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
