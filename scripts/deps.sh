#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any are missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libicu-dev libgtest-dev libgmock-dev libsqlite3-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libx11-dev libxtst-dev
  xvfb xauth xdotool x11-utils imagemagick openbox
  mousepad xterm vim xclip dbus-daemon
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-dejavu-core
  locales
  desktop-file-utils appstream man-db
  dpkg-dev file lintian
)
if [ "${QWD_WITH_FUZZ:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
