#!/usr/bin/env bash
# The built-in editor under openbox with an upload file that another program
# changes while a response is being written: Ctrl+S, with the question
# answered by its default (Enter), keeps the lines written outside and the
# response. Exiting then asks nothing more. Arguments: the paths of qwd and
# qwdtool.
set -euo pipefail

source "$(dirname "$0")/x_session.sh"
e2e_begin test_editor_outside.sh "${1:-}" "${2:-}" Xvfb xdotool iconv openbox

viewer="オフ書きツール ＱＷＤ"
editor="ＱＷＤ内蔵オフ書きエディタ"
message="オフ書きツールＱＷＤ"
question="QwdWin 内蔵エディタ"
prompt="アーティクルタイトル"

home=$work/qwd
"$qwdtool" sample "$home" >/dev/null
(cd "$home" && QWD_HOME=$home "$qwdtool" cut log/RAW.LOG >/dev/null)
printf '%s\n' '前の回の行' | to_cp932 >"$home/up/UPLOAD.TXT"

x_start
x_start_wm

step "start"
start_qwd "$home" log/VIEW.LOG
wait_window "$message"
keys_to "$message" Return               # ｱｯﾌﾟﾌｧｲﾙ ... の内容を破棄しますか？ No (the default)
wait_window "$editor"
xdotool search --onlyvisible --name "^$viewer\$" windowactivate 2>/dev/null || true
step "response"
keys_to "$viewer" F4 F6
wait_window "$prompt"
type_to "$prompt" "RES outside"
keys_to "$prompt" Return
wait_focus "$editor"

step "changed outside"
# A post written in another editor, while the response waits unsaved.
printf '%s\n' '前の回の行' '外で書いた行' | to_cp932 >"$home/up/UPLOAD.TXT"
keys_to "$editor" ctrl+s
wait_window "$question"
keys_to "$question" Return              # the default: keep both
{
    printf '%s\n' '前の回の行' '外で書いた行'
    QWD_HOME=$home "$qwdtool" compose res "$home/log/VIEW.LOG" 1 0 --title "RES outside"
} | to_cp932 >"$work/expected"
deadline=$((SECONDS + e2e_timeout))
until cmp -s "$work/expected" "$home/up/UPLOAD.TXT"; do
    ((SECONDS < deadline)) || break
    sleep 0.1
done
same_file "$work/expected" "$home/up/UPLOAD.TXT" "board upload file"

step "exit"
keys_to "$editor" ctrl+Tab
exit_qwd "$viewer" "$message"
same_file "$work/expected" "$home/up/UPLOAD.TXT" "board upload file after the exit"
echo "PASS"
