#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tries the package as a user of a fresh Debian would, as root: a clean
# chroot of this machine's Debian release (debootstrap, from the mirror its
# apt is set up with) in DIR, `apt-get install ./qwd_*.deb` there, then
# `qwdtool sample` and `qwd` on the sample's view log under an Xvfb of this
# machine, with a screenshot in SHOT. The chroot is kept for the next run.
# Usage: try_package.sh DEB DIR [SHOT]
set -euo pipefail
deb=$(realpath "${1:?usage: try_package.sh DEB DIR [SHOT]}")
dir=${2:?usage: try_package.sh DEB DIR [SHOT]}
shot=${3:-$PWD/qwd-in-chroot.png}
[ "$(id -u)" -eq 0 ] || { echo "try_package.sh: run as root (chroot)" >&2; exit 1; }
for tool in debootstrap Xvfb import; do
  command -v "$tool" >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap xvfb imagemagick
done
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
# The first Debian mirror of this machine's apt sources, in either format.
mirror=$({ cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
  awk '$1 == "deb" && $3 == "'"$release"'" { print $2; exit }')
if [ -z "$mirror" ]; then
  mirror=$({ cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } |
    awk '$1 == "URIs:" { print $2; exit }')
fi
if [ ! -f "$dir/etc/debian_version" ]; then
  debootstrap --variant=minbase "$release" "$dir" "$mirror" >"$dir.debootstrap.log"
fi

display=:$((60 + RANDOM % 30))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  umount "$dir/tmp/.X11-unix" 2>/dev/null || true
  umount "$dir/proc" 2>/dev/null || true
}
trap cleanup EXIT
mount -t proc proc "$dir/proc"
mkdir -p "$dir/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$dir/tmp/.X11-unix"

cp "$deb" "$dir/root/"
in_chroot() { chroot "$dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
in_chroot apt-get update -qq
in_chroot env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./root/$(basename "$deb")" >/dev/null
in_chroot bash -c 'cd /root && rm -rf s && qwdtool sample s && QWD_HOME=s qwdtool cut s/log/RAW.LOG &&
  QWD_HOME=s qwdtool index s/log/VIEW.LOG | head -3'
# Not through the function: $! must be qwd itself.
chroot "$dir" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="$display" \
  QWD_HOME=/root/s qwd /root/s/log/VIEW.LOG &
qwd=$!
sleep 6
kill -0 "$qwd" || { echo "try_package.sh: qwd ended early" >&2; exit 1; }
import -display "$display" -window root "$shot"
kill "$qwd"
wait "$qwd" 2>/dev/null || true
echo "qwd ran in $dir; its window: $shot"
