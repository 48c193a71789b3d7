#!/usr/bin/env bash
# Builds the programs, makes the sample setup in build/sample and runs the
# program on its raw log.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
build="${QWD_BUILD_DIR:-$root/build}"
sample="$build/sample"
if [ ! -f "$sample/QWD.INI" ]; then
  "$build/qwdtool" sample "$sample"
  # The full guide in place of the sample's short help text.
  cp "$root/data/QWD.txt" "$sample/QWD.txt"
fi
export QWD_HOME="$sample"
raw="$sample/log/RAW.LOG"
demo() {
  echo "== qwdtool cut $raw"
  "$build/qwdtool" cut "$raw"
  echo "== qwdtool index $sample/log/VIEW.LOG"
  "$build/qwdtool" index "$sample/log/VIEW.LOG"
}
if [ -x "$build/qwd" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$build/qwd" "$raw"
fi
if [ -x "$build/qwd" ]; then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): showing what qwdtool does instead."
fi
demo
