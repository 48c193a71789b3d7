#!/usr/bin/env bash
# The real qwd under Xvfb on a sample setup: the raw log given on the command
# line is offered for cutting (answered Yes with Enter), the view log is made,
# and the exit command's question (OK) ends the program with QWD.INI written.
# A setup without QWD.INI ends the program with its message and exit code 1.
# Arguments: the paths of qwd and qwdtool.
set -euo pipefail

source "$(dirname "$0")/x_session.sh"
e2e_begin test_viewer_start.sh "${1:-}" "${2:-}" Xvfb xdotool

viewer="オフ書きツール ＱＷＤ"
message="オフ書きツールＱＷＤ"

"$qwdtool" sample "$work/s" >/dev/null
"$qwdtool" sample "$work/broken" >/dev/null
rm "$work/broken/QWD.INI"

x_start
touch "$work/started"

step "cut question"
start_qwd "$work/s" "$work/s/log/RAW.LOG"
wait_window "$message"
keys_to "$message" Return               # からﾋﾞｭｰﾛｸﾞ作成しますか？ Yes
step "view log"
wait_file "$work/s/log/VIEW.LOG"
step "exit question"
wait_window "$viewer"
exit_qwd "$viewer" "$message"
[[ -s $work/s/QWD.INI ]] || fail "QWD.INI lost"
[[ $work/s/QWD.INI -nt $work/started ]] || fail "QWD.INI not rewritten"

step "no QWD.INI"
start_qwd "$work/broken"
wait_window "$message"
keys_to "$message" Return
wait_qwd_exit 1
echo "PASS"
