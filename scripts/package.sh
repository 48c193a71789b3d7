#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package qwd_VERSION-1_ARCH.deb into build-deb/ (or
# $QWD_PACKAGE_DIR) and checks it with lintian, which must find no error.
# The build there holds the programs only, no tests, with Debian's hardening
# flags; later runs rebuild only what changed. Arguments go to CMake on the
# first run (-DQWD_APP_ID=..., -DQWD_MAINTAINER=...).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
build="${QWD_PACKAGE_DIR:-$root/build-deb}"

version=$(sed -n 's/^project(qwd VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
logged=$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Version)
if [ "$logged" != "$version-1" ]; then
  echo "packaging/changelog starts with $logged; the version is $version: add an entry for $version-1" >&2
  exit 1
fi

flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  # The compiler flags are read from the environment on the first run only.
  CXXFLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" LDFLAGS="$(flags LDFLAGS)" \
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DQWD_BUILD_TESTS=OFF \
    -DQWD_WARNINGS_AS_ERRORS="${QWD_WARNINGS_AS_ERRORS:-OFF}" "$@" >/dev/null
fi
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/qwd_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/qwd_*.deb)
# Without a Japanese font every character of the program is a box.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in "fonts-ipafont-mincho | fonts-ipaexfont-mincho | fonts-noto-cjk" libqt6widgets6 libicu; do
  if [[ $depends != *"$needed"* ]]; then
    echo "$deb does not depend on $needed: $depends" >&2
    exit 1
  fi
done
# lintian warns when run as root (as the CI does) and says nothing else of note.
lintian --fail-on error --info "$deb" 2> >(grep -v 'running with root privileges' >&2)
echo "$deb"
