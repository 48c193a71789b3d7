#!/usr/bin/env bash
# Builds everything and runs all tests (widget tests headless, end-to-end
# tests under their own Xvfb).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
build="${QWD_BUILD_DIR:-$root/build}"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
