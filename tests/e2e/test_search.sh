#!/usr/bin/env bash
# The search window of the real qwd under Xvfb: Ctrl+F in the viewer, words
# typed in other letter case, the archive scope, Enter on the first result:
# the viewer, which had no log open, opens that cut file and shows the
# article with its matches marked (yellow on the screen).
# Arguments: the paths of qwd and qwdtool.
set -euo pipefail

qwd=${1:?usage: test_search.sh QWD QWDTOOL}
qwdtool=${2:?usage: test_search.sh QWD QWDTOOL}
command -v Xvfb >/dev/null || { echo "Xvfb not installed: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool not installed: skipped"; exit 77; }
command -v import >/dev/null || { echo "ImageMagick not installed: skipped"; exit 77; }

work=$(mktemp -d)
shots=${E2E_SHOTS:-$(dirname "$qwd")/e2e-failures}
trap 'x_cleanup; rm -rf "$work"' EXIT
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"

home=$work/s
"$qwdtool" sample "$home" >/dev/null
QWD_HOME=$home "$qwdtool" cut "$home/log/RAW.LOG"
rm "$home/log/VIEW.LOG"
# What the window must find: the cut files' own answer.
expected=$(cd "$home" && QWD_HOME=$home "$qwdtool" search --cut SETUP.INI | head -1)
[[ -n $expected ]] || fail "the sample holds no SETUP.INI"
cut_mtimes=$(stat -c '%n %Y %s' "$home"/cut/*.LOG)

x_start
viewer="オフ書きツール ＱＷＤ"
start_qwd "$home"
wait_window "$viewer"

step "open the search window"
xdotool search --onlyvisible --name "^$viewer\$" windowactivate 2>/dev/null || true
keys_to "$viewer" ctrl+f
wait_window "検索"
# Moved aside, so that the viewer's text is in sight of the screenshots.
xdotool search --onlyvisible --name "^検索\$" windowmove 0 650 2>/dev/null || true
type_to "検索" "setup.ini"
keys_to "検索" alt+a alt+s Return

# yellow_pixels: how much of the screen is the marks' yellow.
shot=$work/after.png
yellow_pixels() {
    import -window root "$shot"
    convert "$shot" -fill black +opaque "#FFFF00" -fill white -opaque "#FFFF00" \
        -colorspace gray -format "%[fx:round(mean*w*h)]" info:
}

step "choose the first result"
# The first result is made current as soon as it comes; until it has come,
# Enter on the empty list opens nothing, and is given again, each time after
# a longer look, so that a slow opening is not cut short.
yellow=0 look=2
deadline=$((SECONDS + e2e_timeout))
while :; do
    xdotool search --onlyvisible --name "^検索\$" windowfocus 2>/dev/null || true
    keys_to "検索" alt+r Return
    step "look at the marks"
    until=$((SECONDS + look))
    while ((SECONDS < until)); do
        yellow=$(yellow_pixels)
        ((yellow > 100)) && break 2
        sleep 0.2
    done
    ((SECONDS < deadline)) || fail "no marked match on the screen ($yellow yellow pixels)"
    look=$((look * 2))
    # Nothing on the screen shows which scope the keys chose: ask again for
    # the whole archive before the next try.
    step "search the archive again"
    keys_to "検索" alt+a alt+s Return
    step "choose the first result"
done
[[ $(stat -c '%n %Y %s' "$home"/cut/*.LOG) == "$cut_mtimes" ]] || fail "a cut file changed"
[[ -f $home/cut/QWDSEARCH.DB ]] || fail "no search index in the cut folder"
if [[ -n ${E2E_SHOTS:-} ]]; then
    mkdir -p "$shots"
    cp "$shot" "$shots/search-result.png"
fi
echo "PASS"
