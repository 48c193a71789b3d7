#!/usr/bin/env bash
# Two networks in one setup, the built-in editor under openbox: a response
# written from the second network's view log, then the sample's view log
# opened (Ctrl+O) with the response unsaved: the editor offers it for saving
# to the second network's upload file (Enter: the default), then takes the
# sample's; a response there is saved (Ctrl+S) to the sample's file. Each
# upload file holds its own network's response and nothing else.
# Arguments: the paths of qwd and qwdtool.
set -euo pipefail

source "$(dirname "$0")/x_session.sh"
e2e_begin test_editor_networks.sh "${1:-}" "${2:-}" Xvfb xdotool iconv openbox

viewer="オフ書きツール ＱＷＤ"
editor="ＱＷＤ内蔵オフ書きエディタ"
message="オフ書きツールＱＷＤ"
question="QwdWin 内蔵エディタ"
prompt="アーティクルタイトル"

home=$work/qwd
"$qwdtool" sample "$home" >/dev/null
utf8() { iconv -f CP932 -t UTF-8 "$1" | tr -d '\r'; }
# The second network: the sample's net data with folders and upload files of its own.
utf8 "$home/SAMPLE.NET" | sed -e 's/^cutlogdir=.*/cutlogdir=cut2/' \
    -e 's/^viewlogfile=.*/viewlogfile=log2\\VIEW.LOG/' \
    -e 's/^upfilename=.*/upfilename=up2\\UPLOAD.TXT/' \
    -e 's/^mailfilename=.*/mailfilename=up2\\MAIL.TXT/' | to_cp932 >"$home/SECOND.NET"
mkdir -p "$home/cut2" "$home/log2" "$home/up2"
# The sample's raw logs end in .SMP; the second network takes every other log.
mv "$home/log/RAW.LOG" "$home/log/RAW.SMP"
cp "$home/log/RAW.SMP" "$home/log2/SECOND.LOG"
utf8 "$home/QWD.INI" | sed 's|^NetDataFile=/SAMPLE.NET|NetDataFile=/SECOND.NET|' |
    to_cp932 >"$home/QWD.new"
mv "$home/QWD.new" "$home/QWD.INI"
(cd "$home" && QWD_HOME=$home "$qwdtool" cut log2/SECOND.LOG >/dev/null)
utf8 "$home/QWD.INI" | sed 's|^NetDataFile=/SECOND.NET|NetDataFile=.SMP/SAMPLE.NET\nNetDataFile=/SECOND.NET|' |
    to_cp932 >"$home/QWD.new"
mv "$home/QWD.new" "$home/QWD.INI"
(cd "$home" && QWD_HOME=$home "$qwdtool" cut log/RAW.SMP >/dev/null)
[[ -s $home/log/VIEW.LOG && -s $home/log2/VIEW.LOG ]] || fail "the two view logs were not cut"

x_start
x_start_wm

step "start"
start_qwd "$home" log2/VIEW.LOG       # its own network's view log: opened without a question
wait_window "$editor"
xdotool search --onlyvisible --name "^$viewer\$" windowactivate 2>/dev/null || true
step "second network's response"
keys_to "$viewer" F4 F6
wait_window "$prompt"
type_to "$prompt" "RES second"
keys_to "$prompt" Return
wait_focus "$editor"
keys_to "$editor" ctrl+Tab

step "the sample's view log"
keys_to "$viewer" ctrl+o
wait_window "ログを選択してください"
# The picker starts in the sample's log folder: RAW.SMP, VIEW.LOG.
keys_to "ログを選択してください" Down Return
wait_window "$question"
keys_to "$question" Return              # up2\UPLOAD.TXT を保存しますか？ Yes
step "the sample's response"
xdotool search --onlyvisible --name "^$viewer\$" windowactivate 2>/dev/null || true
keys_to "$viewer" F4 F6
wait_window "$prompt"
type_to "$prompt" "RES sample"
keys_to "$prompt" Return
wait_focus "$editor"
keys_to "$editor" ctrl+s
keys_to "$editor" ctrl+Tab
exit_qwd "$viewer" "$message"

res() { QWD_HOME=$home "$qwdtool" compose res "$1" 1 0 --title "$2" | to_cp932; }
res "$home/log2/VIEW.LOG" "RES second" >"$work/expected-second"
res "$home/log/VIEW.LOG" "RES sample" >"$work/expected-sample"
same_file "$work/expected-second" "$home/up2/UPLOAD.TXT" "the second network's upload file"
same_file "$work/expected-sample" "$home/up/UPLOAD.TXT" "the sample's upload file"
echo "PASS"
