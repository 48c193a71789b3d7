#!/usr/bin/env bash
# The writer ID list with real keys under openbox: F8 opens it, the first
# entry is changed through the list's context menu (Menu key, E, three
# prompts), the second removed with Delete and the question's Yes. The file
# keeps every other line as it was, and an entry that another program added
# after the start is kept. Arguments: the paths of qwd and qwdtool.
set -euo pipefail

source "$(dirname "$0")/x_session.sh"
e2e_begin test_id_list_edit.sh "${1:-}" "${2:-}" Xvfb xdotool iconv openbox

viewer="オフ書きツール ＱＷＤ"
message="オフ書きツールＱＷＤ"
list="ＱＷＤ ＩＤリスト"
idprompt="ＩＤの変更"

home=$work/qwd
"$qwdtool" sample "$home" >/dev/null
(cd "$home" && QWD_HOME=$home "$qwdtool" cut log/RAW.LOG >/dev/null)
printf '%s\n' '; ids' 'A1=Alpha' 'first memo' '' 'B2=Beta' 'second memo' | to_cp932 >"$home/IDLIST.DAT"

x_start
x_start_wm

step "start"
start_qwd "$home" log/VIEW.LOG
wait_window "ＱＷＤ内蔵オフ書きエディタ"
xdotool search --onlyvisible --name "^$viewer\$" windowactivate 2>/dev/null || true
# Another program adds a writer while qwd runs.
printf '%s\n' '' 'C3=Gamma' 'added outside' | to_cp932 >>"$home/IDLIST.DAT"

step "change"
keys_to "$viewer" F8
wait_window "$list"
# A click on the list's first row (the list stands 1440 twips down, 96 dpi).
wait_focus "$list"
xdotool mousemove --window "$(xdotool search --onlyvisible --name "^$list\$" | head -n1)" 40 104 click 1
keys_to "$list" Menu e
for answer in A9 Alpha9 "changed memo"; do
    wait_window "$idprompt"
    keys_to "$idprompt" ctrl+a
    type_to "$idprompt" "$answer"
    keys_to "$idprompt" Return
done
step "remove"
wait_focus "$list"
keys_to "$list" Down Delete
wait_window "$message"
keys_to "$message" alt+y
wait_focus "$list"
keys_to "$list" Escape
xdotool search --onlyvisible --name "^$viewer\$" windowactivate 2>/dev/null || true
exit_qwd "$viewer" "$message"

printf '%s\n' '; ids' 'A9=Alpha9' 'changed memo' '' 'C3=Gamma' 'added outside' | to_cp932 >"$work/expected"
same_file "$work/expected" "$home/IDLIST.DAT" "ID list"
echo "PASS"
