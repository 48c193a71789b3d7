#!/usr/bin/env bash
# A whole session with the real qwd on a fresh sample setup, driven only by
# key events on a private X display:
#   run 1: the raw log as argument, its question answered Yes; F1 to F4
#          through boards and articles; F6 with a typed title; a long line
#          typed and folded with Ctrl+A; Ctrl+S; 終了(&X) (Alt+F, X) and OK.
#   run 2: the view log as argument; the board upload file kept (No);
#          F3, F7 with a typed title; Ctrl+S; 終了(&X) and OK.
# Then, byte for byte: the view log and the cut files against qwdtool's cut
# of a second fresh copy, the board and mail upload files against qwdtool's
# compose and fold, QWD.INI against its layout (geometry only as numbers).
# Arguments: the paths of qwd and qwdtool.
set -euo pipefail

source "$(dirname "$0")/x_session.sh"
e2e_begin test_full_session.sh "${1:-}" "${2:-}" Xvfb xdotool iconv

viewer="オフ書きツール ＱＷＤ"
editor="ＱＷＤ内蔵オフ書きエディタ"
message="オフ書きツールＱＷＤ"
prompt="アーティクルタイトル"

home=$work/qwd        # the setup the program works on
ref=$work/ref         # the same sample, processed by qwdtool only
"$qwdtool" sample "$home" >/dev/null
"$qwdtool" sample "$ref" >/dev/null
# Both are cut from the same path text, so the banners agree byte for byte.
raw=log/RAW.LOG
(cd "$ref" && QWD_HOME=$ref "$qwdtool" cut "$raw" >/dev/null)
refview=$ref/log/VIEW.LOG
tool() { QWD_HOME=$ref "$qwdtool" "$@"; }

# ---- where the function keys lead, by the rules of the lists ----
# rows[k]: the rows of board list entry k (0 = the mailbox).
boardids=("Mail")
while IFS=$'\t' read -r kind _ id _; do
    [[ $kind == board ]] && boardids+=("$id")
done < <(tool index "$refview")
rows=()
for k in "${!boardids[@]}"; do
    rows+=("$(tool list "$refview" "$k" | wc -l)")
done
last=$((${#rows[@]} - 1))
skip=$(iconv -f CP932 -t UTF-8 "$ref/QWD.INI" | tr -d '\r' | sed -n 's/^ChkBoardSkip=//Ip')
[[ ${skip,,} == false ]] && skip=0 || skip=1
entry=0 row=0
select_entry() { entry=$1; ((rows[entry] > 0)) && row=0 || row=-1; }
next_board() {
    ((entry < last)) && select_entry $((entry + 1))
    while ((rows[entry] == 0 && skip && entry < last)); do select_entry $((entry + 1)); done
}
prev_board() {
    ((entry > 0)) && select_entry $((entry - 1))
    while ((rows[entry] == 0 && skip && entry > 0)); do select_entry $((entry - 1)); done
}
press() {
    local key
    for key in "$@"; do
        case $key in
            F1) prev_board ;;
            F2) if ((row > 0)); then row=$((row - 1)); else prev_board; ((rows[entry] > 0)) && row=$((rows[entry] - 1)); fi ;;
            F3) if ((row < rows[entry] - 1)); then row=$((row + 1)); else next_board; fi ;;
            F4) next_board ;;
        esac
    done
    return 0
}
select_entry 0

# Forwards and back, over a board's last and first rows, to the empty last
# board and back again.
moves=(F4 F3 F3 F3 F2 F4 F4 F3 F3 F2 F1 F4 F4 F4 F4 F4 F1 F3 F3)
press "${moves[@]}"
resEntry=$entry resRow=$row
echo "run 1 ends on board list entry $resEntry (${boardids[resEntry]}), row $resRow"
((resEntry > 0 && resRow >= 0)) || { echo "FAIL: the moves end on no board article"; exit 1; }
# A board without an edit-code set of its own signs with a random signature.
iconv -f CP932 -t UTF-8 "$ref/SAMPLE.NET" | tr -d '\r' | grep -qx "\[${boardids[resEntry]}\]" ||
    { echo "FAIL: ${boardids[resEntry]} has no edit-code set; the block would not be repeatable"; exit 1; }

resTitle="Answer from the e2e run"
longLine="This line was typed into the built-in editor and is wider than the fixed column, so Ctrl+A folds it!! into pieces of the network's width"
mailTitle="Mail from the e2e run"

x_start
echo "display $DISPLAY"

# ---- run 1: cut, move, respond, fold, save, exit ----
step "run 1 start"
start_qwd "$home" "$raw"
wait_window "$message"
keys_to "$message" Return               # からﾋﾞｭｰﾛｸﾞ作成しますか？ Yes
step "run 1 viewer"
wait_window "$editor"                   # shown beside the viewer at the first start
keys_to "$viewer" "${moves[@]}"
keys_to "$viewer" F6
step "run 1 response title"
wait_window "$prompt"
type_to "$prompt" "$resTitle"           # replaces the proposed title
keys_to "$prompt" Return
step "run 1 editor"
type_to "$editor" "$longLine"
keys_to "$editor" ctrl+a ctrl+s         # 禁則折り返し on the caret line, 上書き保存
step "run 1 exit"
keys_to "$editor" ctrl+Tab              # back to the viewer
exit_qwd "$viewer" "$message"

# ---- checks of run 1 ----
step "run 1 files"
same_file "$refview" "$home/log/VIEW.LOG" "view log"
[[ $(cd "$ref/cut" && ls) == "$(cd "$home/cut" && ls)" ]] ||
    fail "cut files: expected $(cd "$ref/cut" && ls | tr '\n' ' '), written $(cd "$home/cut" && ls | tr '\n' ' ')"
for f in "$ref"/cut/*; do
    same_file "$f" "$home/cut/$(basename "$f")" "cut file $(basename "$f")"
done

folded=$(printf '%s' "$longLine" | tool fold)
[[ $folded == *$'\n'* ]] || fail "the typed line is not wider than the fold column"
# The board text: the response block, then the folded line; saving adds the
# one final line break the text lacks.
{
    tool compose res "$refview" "$resEntry" "$resRow" --title "$resTitle"
    printf '%s\n' "$folded"
} | to_cp932 >"$work/expected-upload"
same_file "$work/expected-upload" "$home/up/UPLOAD.TXT" "board upload file"
# The safety copies of the last deactivation: each text plus one CR LF, which
# for the board text (no final line break) is what saving wrote.
same_file "$work/expected-upload" "$home/backup/TMP\$BBS\$.QWD" "board safety copy"
printf '\r\n' >"$work/expected-mail-copy"
same_file "$work/expected-mail-copy" "$home/backup/TMP\$MAIL.QWD" "mail safety copy"

# QWD.INI as written: the sample's settings in the file's own layout, with
# the help file named by its full path.
expected_ini() {
    cat <<EOF
[QWD.INI]
VLeft=n
VTop=n
VWidth=n
VHeight=n

ELeft=n
ETop=n
EWidth=n
EHeight=n

[Files]
NetDataFile=/SAMPLE.NET
MiniHelpFile=$home/QWD.txt
BackUpDir=backup

[OptionSet1]
ChkBoardNumber=False
ChkArticleNumber=True
ChkWriterID=False
ChkWriterName=True
ChkTreeView=True
ChkTreeViewLoc=BeforeTitle
ArticleListRows=10
ChkBoardSkip=True
ChkNoBoardCut=False
ChkSideKeyLock=False
ChkSideKeyWork=BoardSelect
Command1=
Command2=
Command3=
Command4=
CommandName1=
CommandName2=
CommandName3=
CommandName4=

[OptionSet2]
FontName=ＭＳ 明朝
FontSize=Middle
ChkFontBold=False
ForeColor=&h80000008
BackColor=&h80000005

[OptionSet3]

EOF
}
check_ini() {
    local ini=$home/QWD.INI
    [[ -s $ini ]] || fail "QWD.INI missing or empty"
    [[ $ini -nt $1 ]] || fail "QWD.INI was not rewritten"
    expected_ini | to_cp932 >"$work/expected-ini"
    # Geometry depends on where the windows stood: numbers, compared as n.
    local geometry='^\([VE]\)\(Left\|Top\|Width\|Height\)=-\?[0-9]\+'$'\r''$'
    sed "s/$geometry/\1\2=n\r/" "$ini" >"$work/written-ini"
    same_file "$work/expected-ini" "$work/written-ini" "QWD.INI (geometry as n)"
    [[ $(grep -c "$geometry" "$ini") == 8 ]] || fail "QWD.INI: not eight numeric geometry lines"
}
check_ini "$work/display"
cp "$home/up/UPLOAD.TXT" "$work/upload-after-run-1"
for f in "$home"/cut/*; do cp "$f" "$work/cut-after-run-1-$(basename "$f")"; done
touch "$work/run-2-start"

# ---- run 2: the view log opened, a mail written with F7 ----
step "run 2 start"
start_qwd "$home" "$home/log/VIEW.LOG"
wait_window "$message"
keys_to "$message" Return               # ｱｯﾌﾟﾌｧｲﾙ … の内容を破棄しますか？ No (default)
step "run 2 viewer"
keys_to "$viewer" F3                    # the mailbox's second mail
keys_to "$viewer" F7
step "run 2 mail title"
wait_window "$prompt"
type_to "$prompt" "$mailTitle"
keys_to "$prompt" Return
step "run 2 editor"
keys_to "$editor" ctrl+s                # the mail text is current: to mailfilename
step "run 2 exit"
keys_to "$editor" ctrl+Tab
exit_qwd "$viewer" "$message"

step "run 2 files"
# The block ends with its line break already: saving does not double it.
tool compose mail "$refview" 0 1 --title "$mailTitle" | to_cp932 >"$work/expected-mail"
same_file "$work/expected-mail" "$home/up/MAIL.TXT" "mail upload file"
same_file "$work/upload-after-run-1" "$home/up/UPLOAD.TXT" "board upload file kept by run 2"
for f in "$home"/cut/*; do
    same_file "$work/cut-after-run-1-$(basename "$f")" "$f" "cut file $(basename "$f") after run 2"
done
same_file "$refview" "$home/log/VIEW.LOG" "view log after run 2"
check_ini "$work/run-2-start"
echo "PASS"
