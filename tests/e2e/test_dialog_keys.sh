#!/usr/bin/env bash
# Small windows with real keys under a window manager: OK in the colour
# picker without a change keeps the system colour reference in QWD.INI, a raw
# log's name typed without a folder in the file picker is cut from the folder
# the picker shows, and Escape closes the search window.
# Arguments: the paths of qwd and qwdtool.
set -euo pipefail

source "$(dirname "$0")/x_session.sh"
e2e_begin test_dialog_keys.sh "${1:-}" "${2:-}" Xvfb xdotool

viewer="オフ書きツール ＱＷＤ"
message="オフ書きツールＱＷＤ"
settings="ＱＷＤ設定"
picker="色指定"
filer="カットする生ログを選択してください"
home=$work/s

"$qwdtool" sample "$home" >/dev/null
grep -aq '^ForeColor=&H80000008' "$home/QWD.INI" || fail "the sample has no text colour reference"
# The viewer low on the 1024-pixel screen, where the search window opens.
sed -i 's/^VTop=.*/VTop=9000/; s/^VHeight=.*/VHeight=5400/' "$home/QWD.INI"

x_start
x_start_wm
start_qwd "$home"
wait_window "$viewer"

step "colour picker"
keys_to "$viewer" alt+o d               # 設定(&O) → 設定ダイアログ(&D)...
wait_window "$settings"
keys_to "$settings" alt+2 alt+f         # the font page, ←選択(&F)
wait_window "$picker"
keys_to "$picker" Return                # OK, nothing moved
keys_to "$settings" Return              # OK

step "typed file name"
keys_to "$viewer" alt+f c               # ﾌｧｲﾙ(&F) → カット処理のみ(&C)...
wait_window "$filer"
keys_to "$filer" Tab Tab Tab ctrl+a     # from the file list to ﾌｧｲﾙ名
type_to "$filer" RAW.LOG
keys_to "$filer" Return
wait_file "$home/cut/SNFREETA.LOG"

step "search window"
keys_to "$viewer" ctrl+f
wait_window "検索"
wait_focus "検索"
search_id=$(xdotool search --onlyvisible --name '^検索$' | head -n1)
top=$(xwininfo -id "$search_id" | sed -n 's/.*Absolute upper-left Y: *//p')
height=$(xwininfo -id "$search_id" | sed -n 's/^ *Height: *//p')
screen_height=$(xdpyinfo | sed -n 's/.*dimensions: *[0-9]*x\([0-9]*\).*/\1/p')
((top >= 0 && top + height <= screen_height)) ||
    fail "the search window runs off the screen: $top + $height > $screen_height"
keys_to "検索" Escape
deadline=$((SECONDS + e2e_timeout))
while xdotool search --onlyvisible --name '^検索$' >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "Escape left the search window open"
    sleep 0.05
done

step "exit"
wait_focus "$viewer"
exit_qwd "$viewer" "$message"
grep -aiq '^ForeColor=&h80000008' "$home/QWD.INI" ||
    fail "the text colour reference was not kept: $(grep -ai '^ForeColor' "$home/QWD.INI")"
echo "PASS"
