#!/usr/bin/env bash
# Renders the PNG icons beside data/qwd.svg (rsvg-convert, Debian package
# librsvg2-bin). The PNGs are committed, so a build needs neither.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 32 48 128 256; do
  mkdir -p "data/icons/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" -o "data/icons/${size}x${size}/qwd.png" data/qwd.svg
done
