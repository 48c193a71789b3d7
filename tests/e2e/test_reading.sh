#!/usr/bin/env bash
# Daily reading with the real qwd under openbox, driven by key events only,
# on a small log cut by qwdtool (two mails; FREETALK as the tree A, B re A,
# E re B, D re A, C, F re a number not in the log; SOFTWARE and MUSICBOX
# with one article each):
#   run 1: the view log as argument; F4 F3 F3 to E; Ctrl+R to B (the article
#          E answers), back to E from the text's context menu (Menu, K), to B
#          again from it (Menu, R), Ctrl+B back to E; each shown article
#          appended to a file (select all, ﾌｧｲﾙへの切りだし); exit.
#   then:  qwdtool unread lists exactly the articles not shown.
#   run 2: no argument: the viewer is on E of the view log again; Ctrl+U to
#          D; このボードを既読にする (Alt+M, D); Ctrl+U to SOFTWARE (C and F
#          are read now); ログ全体を既読にする (Alt+M, A); Ctrl+U says there
#          is nothing unread; exit.
#   run 3: the raw log as argument, cut again? Yes to the view log question,
#          then the default (No) to "cut before": no file changes; the view
#          log from the file menu's recent logs (Alt+F, 1), on SOFTWARE.
# Arguments: the paths of qwd and qwdtool.
set -euo pipefail

source "$(dirname "$0")/x_session.sh"
e2e_begin test_reading.sh "${1:-}" "${2:-}" Xvfb xdotool iconv

viewer="オフ書きツール ＱＷＤ"
editor="ＱＷＤ内蔵オフ書きエディタ"
message="オフ書きツールＱＷＤ"
picker="切りだし先ﾌｧｲﾙを選択してください"

home=$work/qwd
"$qwdtool" sample "$home" >/dev/null
to_cp932 >"$home/log/TEST.LOG" <<'EOF'
■メール 番号:0001 96/01/01 20:00 差出人:SMP10123 ギター弾き
件名:次回の集まり
本文1
＊＊＊ 以上 ＊＊＊
■メール 番号:0002 96/01/02 20:00 差出人:SMP10456 花子
件名:お返事
本文2
＊＊＊ 以上 ＊＊＊
◆ボード:FREETALK 番号:000010 96/01/01 20:03
発言者:SMP00001 太郎
題名:A
本文A
＊＊＊ 以上 ＊＊＊
◆ボード:FREETALK 番号:000011 96/01/01 20:04 返信:000010
発言者:SMP00002 次郎
題名:B
本文B
＊＊＊ 以上 ＊＊＊
◆ボード:FREETALK 番号:000012 96/01/01 20:05
発言者:SMP00003 三郎
題名:C
本文C
＊＊＊ 以上 ＊＊＊
◆ボード:FREETALK 番号:000013 96/01/01 20:06 返信:000010
発言者:SMP00004 四郎
題名:D
本文D
＊＊＊ 以上 ＊＊＊
◆ボード:FREETALK 番号:000014 96/01/01 20:07 返信:000011
発言者:SMP00005 五郎
題名:E
本文E
＊＊＊ 以上 ＊＊＊
◆ボード:FREETALK 番号:000015 96/01/01 20:08 返信:000009
発言者:SMP00005 五郎
題名:F
本文F
＊＊＊ 以上 ＊＊＊
◆ボード:SOFTWARE 番号:000020 96/01/01 20:09
発言者:SMP00006 六郎
題名:ソフト
本文S
＊＊＊ 以上 ＊＊＊
◆ボード:MUSICBOX 番号:000030 96/01/01 20:10
発言者:SMP00007 七郎
題名:音楽
本文M
＊＊＊ 以上 ＊＊＊
EOF
(cd "$home" && QWD_HOME=$home "$qwdtool" cut log/TEST.LOG >/dev/null)
view=$home/log/VIEW.LOG
tool() { QWD_HOME=$home "$qwdtool" "$@"; }

# append_shown NAME: the article in view, selected with keys and appended
# to $work/NAME by ﾌｧｲﾙへの切りだし(&F).
append_shown() {
    keys_to "$viewer" ctrl+Home shift+ctrl+End alt+e f
    wait_window "$picker"
    keys_to "$picker" Tab Tab Tab       # the list, folders, drives, then ﾌｧｲﾙ名
    type_to "$picker" "$work/$1"
    keys_to "$picker" Return
    wait_file "$work/$1"
    # The picker is gone before the next keys.
    wait_focus "$viewer"
}

# header NAME: the first line of what append_shown wrote, as UTF-8.
header() {
    iconv -f CP932 -t UTF-8 "$work/$1" | head -n1 | tr -d '\r'
}

expect_header() {  # NAME NUMBER-TEXT
    [[ $(header "$1") == *"$2"* ]] || fail "$1: shown \"$(header "$1")\", expected $2"
}

x_start
x_start_wm

step "run 1 start"
start_qwd "$home" "$view"
wait_window "$editor"                   # shown beside the viewer at the first start
step "run 1 moves"
keys_to "$viewer" F4 F3 F3              # FREETALK: A, B, then E (the tree's third row)
append_shown e1
expect_header e1 "番号:000014"
step "run 1 answered"
keys_to "$viewer" ctrl+r
append_shown b1
expect_header b1 "番号:000011"
keys_to "$viewer" Menu
sleep 0.3
xdotool key k                           # 返信先から戻る(&K)
append_shown e2
same_file "$work/e1" "$work/e2" "the article returned to"
keys_to "$viewer" Menu
sleep 0.3
xdotool key r                           # 返信先の記事へ(&R)
append_shown b2
same_file "$work/b1" "$work/b2" "the answered article from the context menu"
keys_to "$viewer" ctrl+b
step "run 1 exit"
exit_qwd "$viewer" "$message"

step "unread after run 1"
all=$(tool index "$view" | grep -v '^board' | wc -l)
unread=$(tool unread "$view")
[[ $(wc -l <<<"$unread") == $((all - 4)) ]] ||
    fail "unread after run 1: expected $((all - 4)) articles, got: $unread"
titles=$(awk -F'\t' '{ print ($1 == "mail") ? $7 : $8 }' <<<"$unread" | sort | tr '\n' ' ')
[[ $titles == "C D F お返事 ソフト 音楽 " ]] || fail "unread after run 1: $titles"

step "run 2 start"
start_qwd "$home"
wait_window "$editor"
append_shown e3
same_file "$work/e1" "$work/e3" "the article shown at the restart"
step "run 2 next unread"
keys_to "$viewer" ctrl+u
append_shown u1
expect_header u1 "番号:000013"
keys_to "$viewer" alt+m d               # このボードを既読にする(&D)
keys_to "$viewer" ctrl+u
append_shown u2
expect_header u2 "SOFTWARE"
[[ $(tool unread "$view" | cut -f1 | tr '\n' ' ') == "mail bbs " ]] ||
    fail "unread after marking FREETALK read: $(tool unread "$view")"
keys_to "$viewer" alt+m a               # ログ全体を既読にする(&A)
keys_to "$viewer" ctrl+u
wait_window "$message"                  # 未読の記事はありません
keys_to "$message" Return
step "run 2 exit"
wait_focus "$viewer"
exit_qwd "$viewer" "$message"
[[ -z $(tool unread "$view") ]] || fail "articles left unread: $(tool unread "$view")"

step "run 3 second cut"
for f in "$home"/cut/* "$view"; do cp "$f" "$work/before-$(basename "$f")"; done
start_qwd "$home" "$home/log/TEST.LOG"
wait_window "$message"
first=$(xdotool search --onlyvisible --name "^$message\$" | head -n1)
keys_to "$message" Return               # からﾋﾞｭｰﾛｸﾞ作成しますか？ Yes
# The second question is another window of the same name.
deadline=$((SECONDS + e2e_timeout))
until second=$(xdotool search --onlyvisible --name "^$message\$" 2>/dev/null | grep -vx "$first" | head -n1) &&
    [[ -n $second ]]; do
    ((SECONDS < deadline)) || fail "no question about the earlier cut"
    sleep 0.05
done
keys_to "$message" Return               # …カットしました。もう一度カットしますか？ No (default)
wait_window "$viewer"
wait_focus "$viewer"
for f in "$home"/cut/* "$view"; do
    same_file "$work/before-$(basename "$f")" "$f" "$(basename "$f") after the second cut was refused"
done
step "run 3 recent log"
keys_to "$viewer" alt+f 1               # the view log, newest in the list
append_shown r1
expect_header r1 "SOFTWARE"
exit_qwd "$viewer" "$message"
echo "PASS"
