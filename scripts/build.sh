#!/usr/bin/env bash
# Configures and builds into build/ (or $QWD_BUILD_DIR). QWD_WARNINGS_AS_ERRORS=ON
# (as the CI sets it) makes every compiler warning an error.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
build="${QWD_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQWD_WARNINGS_AS_ERRORS="${QWD_WARNINGS_AS_ERRORS:-OFF}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
