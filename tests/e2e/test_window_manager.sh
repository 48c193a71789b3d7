#!/usr/bin/env bash
# The windows under a real window manager (openbox on Xvfb): sessions that
# only start and end write back the geometry they read; keys missing from
# QWD.INI keep the design values; a geometry larger than the screen or off
# it is fitted onto the screen and written back fitted; the start and exit
# questions stand centred on the viewer, frame against frame.
# Arguments: the paths of qwd and qwdtool.
set -euo pipefail

source "$(dirname "$0")/x_session.sh"
e2e_begin test_window_manager.sh "${1:-}" "${2:-}" Xvfb xdotool xprop iconv openbox

viewer="オフ書きツール ＱＷＤ"
editor="ＱＷＤ内蔵オフ書きエディタ"
message="オフ書きツールＱＷＤ"

x_start
x_start_wm
# Xvfb's screen is 1280 x 1024 at 96 dpi: 15 twips a pixel, 19200 x 15360 twips.

geometry_of() {  # the eight geometry lines of a QWD.INI
    iconv -f CP932 -t UTF-8 "$1" | tr -d '\r' | grep -E '^(V|E)(Left|Top|Width|Height)='
}

# with_geometry HOME LINES: QWD.INI of HOME with only these geometry lines.
with_geometry() {
    local ini=$1/QWD.INI
    iconv -f CP932 -t UTF-8 "$ini" | tr -d '\r' | grep -vE '^(V|E)(Left|Top|Width|Height)=' |
        sed "1a $2" | sed 's/\\n/\n/g' | to_cp932 >"$ini.new"
    mv "$ini.new" "$ini"
}

# centred NAME: the message box's frame centre on the viewer's, within 1 px,
# once the window manager has framed and placed both.
centred() {
    wait_window "$message"
    local bx by bw bh vx vy vw vh dx dy deadline=$((SECONDS + e2e_timeout))
    while :; do
        read -r bx by bw bh < <(frame_of "$message")
        read -r vx vy vw vh < <(frame_of "$viewer")
        dx=$(((2 * bx + bw) - (2 * vx + vw))) dy=$(((2 * by + bh) - (2 * vy + vh)))
        ((dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2)) && return 0
        ((SECONDS < deadline)) || break
        sleep 0.1
    done
    fail "$1 at $bx,$by ${bw}x$bh is not centred on the viewer at $vx,$vy ${vw}x$vh"
}

# session HOME [ARG]: start, wait for both windows, end by 終了(&X) and OK.
session() {
    local home=$1
    shift
    start_qwd "$home" "$@"
    if [[ $# -gt 0 ]]; then
        step "start question"
        centred "the start question"
        keys_to "$message" n  # いいえ: the raw log is only opened
    fi
    step "windows up"
    wait_window "$viewer"
    wait_window "$editor"
    step "exit question"
    keys_to "$viewer" alt+f x
    centred "the exit question"
    keys_to "$message" Return
    wait_qwd_exit 0
}

step "sample setup"
home=$work/s
"$qwdtool" sample "$home" >/dev/null
# Values that are no whole number of pixels come back as they were written.
with_geometry "$home" 'VLeft=601\nVTop=1207\nVWidth=10800\nVHeight=8400\nELeft=9000\nETop=1500\nEWidth=9607\nEHeight=7001'
before=$(geometry_of "$home/QWD.INI")

step "two sessions write back what they read"
session "$home" "$home/log/RAW.LOG"
[[ $(geometry_of "$home/QWD.INI") == "$before" ]] ||
    fail "first session moved the windows: $(geometry_of "$home/QWD.INI" | tr '\n' ' ')"
session "$home"
[[ $(geometry_of "$home/QWD.INI") == "$before" ]] ||
    fail "second session moved the windows: $(geometry_of "$home/QWD.INI" | tr '\n' ' ')"

step "only VLeft given"
with_geometry "$home" "VLeft=3000"
session "$home"
expected=$'VLeft=3000\nVTop=1800\nVWidth=9015\nVHeight=5385\nELeft=9945\nETop=1800\nEWidth=9000\nEHeight=6000'
[[ $(geometry_of "$home/QWD.INI") == "$expected" ]] ||
    fail "missing keys did not keep the design values: $(geometry_of "$home/QWD.INI" | tr '\n' ' ')"

step "larger than the screen and off it"
with_geometry "$home" 'VLeft=-4500\nVTop=-3000\nVWidth=30000\nVHeight=65220\nELeft=18000\nETop=15000\nEWidth=9000\nEHeight=6000'
session "$home"
expected=$'VLeft=0\nVTop=0\nVWidth=19200\nVHeight=15360\nELeft=10200\nETop=9360\nEWidth=9000\nEHeight=6000'
[[ $(geometry_of "$home/QWD.INI") == "$expected" ]] ||
    fail "the geometry was not fitted onto the screen: $(geometry_of "$home/QWD.INI" | tr '\n' ' ')"
# And the fitted values stay as they are.
session "$home"
[[ $(geometry_of "$home/QWD.INI") == "$expected" ]] ||
    fail "fitted geometry moved again: $(geometry_of "$home/QWD.INI" | tr '\n' ' ')"
echo "PASS"
