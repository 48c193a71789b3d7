#!/usr/bin/env bash
# The real qwd under Xvfb with a second network of the user's own beside the
# sample (QWD.INI lists it first with the name pattern "HK", the sample last;
# its headers pad the board IDs to fixed columns):
#   run 1: its view log as argument (opened without a question); F4; a
#          cut from the command line (cut only) rewrites the open view log;
#          F3 brings no error box; 終了(&X) and OK.
#   run 2: its raw log as argument, the question answered いいえ: the log is
#          read with its own network; F4 to HAIKU, F5 with a typed title;
#          Ctrl+S; 終了(&X) and OK.
# Then: the second network's upload file holds what qwdtool composes for that
# article, byte for byte, and the sample's upload files were never written.
# Arguments: the paths of qwd and qwdtool.
set -euo pipefail

source "$(dirname "$0")/x_session.sh"
e2e_begin test_two_networks.sh "${1:-}" "${2:-}" Xvfb xdotool iconv

viewer="オフ書きツール ＱＷＤ"
editor="ＱＷＤ内蔵オフ書きエディタ"
message="オフ書きツールＱＷＤ"
prompt="アーティクルタイトル"

home=$work/qwd
"$qwdtool" sample "$home" >/dev/null
mkdir -p "$home/hk/log" "$home/hk/cut" "$home/hk/up"
to_cp932 >"$home/hk/NET2.NET" <<'EOF'
ハイクネット ネットデータ
[System]
boarddatafile=hk\BOARD.DAT
signaturefile=hk\SIGN.DAT
facemarkfile=hk\FACE.DAT
idlistfile=IDLIST.DAT
logdir=hk\log
cutlogdir=hk\cut
viewlogfile=hk\log\HKVIEW.LOG
editor=
tmpdir=tmp
upfilename=hk\up\HKUP.TXT
mailfilename=hk\up\HKMAIL.TXT
[MailArticle]
mailheader=＃メール 
maillines=2
mailnumber=0,No.,3,4
mailwriterid=0,From:,5,7
mailtitle=1,件名:,3,0
[BBSArticle]
bbsheader=ボード:
bbslines=3
bbsboardid=0,ボード:,4,8
bbswnumber=0,番号:,3,6
bbsresfrom=0,RE:,3,6
bbswriterid=1,ID:,3,7
bbswriter=1,名前:,3,0
bbstitle=2,題:,2,0
[Etc]
endmark=----
cutoutstart=>>MENU
cutoutend=<<MENU
cutfileheader=MD
referenceletter=| 
[DefaultBBS]
defaultedit=POST \b~TITLE:\t
defaultresponce=POST \b RE:\n~TITLE:\t
defaultsignature=俳号
defaultbottom=.
EOF
printf 'HAIKU=俳句の板\nTANKA=短歌の板\n' | to_cp932 >"$home/hk/BOARD.DAT"
printf '@俳号\n  芭蕉庵 (HK00001)\n' | to_cp932 >"$home/hk/SIGN.DAT"
printf 'nF01=(^_^)\n' | to_cp932 >"$home/hk/FACE.DAT"
to_cp932 >"$home/hk/log/HK0101.LOG" <<'EOF'
ボード:HAIKU   番号:000001
ID:HK00001 名前:芭蕉
題:古池
古池や蛙飛び込む水の音
----
ボード:HAIKU   番号:000002 RE:000001
ID:HK00003 名前:蕪村
題:Re:古池
春の海終日のたりのたりかな
----
EOF
to_cp932 >"$home/hk/log/HK0102.LOG" <<'EOF'
ボード:TANKA　　 番号:000002
ID:HK00005 名前:小町
題:花の色
花の色は移りにけりな
----
ボード:HAIKU   番号:000003
ID:HK00001 名前:芭蕉
題:夏草
夏草や兵どもが夢の跡
----
EOF
iconv -f CP932 -t UTF-8 "$home/QWD.INI" |
    sed 's|^NetDataFile=/SAMPLE.NET|NetDataFile=HK/hk\\NET2.NET\r\nNetDataFile=/SAMPLE.NET|' |
    iconv -f UTF-8 -t CP932 >"$work/ini" && mv "$work/ini" "$home/QWD.INI"
tool() { (cd "$home" && QWD_HOME=$home "$qwdtool" "$@"); }
tool cut hk/log/HK0101.LOG
view=hk/log/HKVIEW.LOG
[[ -s $home/$view ]] || { echo "FAIL: the second network's view log was not made"; exit 1; }

x_start
echo "display $DISPLAY"

step "run 1 view log"
start_qwd "$home" "$view"
wait_window "$editor"                   # no question: it is that network's view log
keys_to "$viewer" F4                    # HAIKU, its first article
step "run 1 view log rewritten"
tool cut --only hk/log/HK0102.LOG       # the view log keeps only its banner
keys_to "$viewer" F3
sleep 1
if xdotool search --onlyvisible --name "^$message\$" >/dev/null 2>&1; then
    fail "a message box came up after the view log was rewritten"
fi
exit_qwd "$viewer" "$message"

step "run 2 raw log"
raw=hk/log/HK0102.LOG
start_qwd "$home" "$raw"
wait_window "$message"
keys_to "$message" n                    # からﾋﾞｭｰﾛｸﾞ作成しますか？ いいえ: only opened
step "run 2 new post"
wait_window "$editor"
keys_to "$viewer" F4 F5                 # HAIKU, its one article
wait_window "$prompt"
type_to "$prompt" "e2e"
keys_to "$prompt" Return
step "run 2 save"
keys_to "$editor" ctrl+s ctrl+Tab
exit_qwd "$viewer" "$message"

step "files"
tool compose new "$raw" 1 0 --title e2e | to_cp932 >"$work/expected-upload"
same_file "$work/expected-upload" "$home/hk/up/HKUP.TXT" "second network's upload file"
for f in up/UPLOAD.TXT up/MAIL.TXT; do
    [[ ! -e $home/$f ]] || fail "the sample's $f was written"
done
echo "PASS"
