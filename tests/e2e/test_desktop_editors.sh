#!/usr/bin/env bash
# External editors from Debian, with the editor= and editorkeys= lines the
# README gives for them, under openbox: qwd starts the editor on the board
# upload file, a response (F6) is handed over through the clipboard and the
# keystrokes, the editor saves, and the upload file holds its old lines and
# the block, in CP932 with CR LF. mousepad runs beside another mousepad
# instance of the same session, which must not take the file. An editor that
# is not installed is skipped. vim also reads the block with a command line
# of its own (`:$r !xclip ...`). Arguments: the paths of qwd and qwdtool.
set -euo pipefail

qwd=${1:?usage: test_desktop_editors.sh QWD QWDTOOL}
qwdtool=${2:?usage: test_desktop_editors.sh QWD QWDTOOL}
qwd=$(cd "$(dirname "$qwd")" && pwd)/$(basename "$qwd")
qwdtool=$(cd "$(dirname "$qwdtool")" && pwd)/$(basename "$qwdtool")
for tool in Xvfb xdotool xprop iconv openbox; do
    command -v "$tool" >/dev/null || { echo "$tool not installed: skipped"; exit 77; }
done
# mousepad's single instance lives on the session bus: give it one.
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]] && command -v dbus-run-session >/dev/null; then
    exec dbus-run-session -- bash "$0" "$@"
fi

work=$(mktemp -d)
shots=$(dirname "$qwd")/e2e-failures
source "$(dirname "$0")/x_session.sh"
other_pid=""
trap 'x_cleanup_editors; x_cleanup; rm -rf "$work"' EXIT
# The editors qwd started end with the display; the other mousepad is ours.
x_cleanup_editors() {
    set +e
    [[ -n $other_pid ]] && kill "$other_pid" 2>/dev/null
}

viewer="オフ書きツール ＱＷＤ"
message="オフ書きツールＱＷＤ"
prompt="アーティクルタイトル"

x_start
x_start_wm

# The lines as the README gives them (net data files are CP932 text).
mousepad_editor="editor=mousepad --disable-server --encoding=SHIFT_JIS"
mousepad_keys="editorkeys=^{END}^V"
vim_editor="editor=xterm -fa Monospace -fd IPAGothic -fs 11 -xrm 'XTerm*selectToClipboard: true' -e vim --cmd 'set fileencodings=cp932 fileformats=dos'"
vim_keys="editorkeys={ESC}^{END}o+{INSERT}{BS}"

# editor_window FILE: the shown window of a process that holds FILE on its
# command line, if there is one yet.
editor_window() {
    local pid
    for pid in $(pgrep -f "$1"); do
        xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true
    done | head -n1
}

# wait_handed_over NAME WINDOW: until qwd's keystrokes have reached the
# editor. mousepad marks its title once the paste changed the text; a
# terminal shows nothing of the keys, which qwd sends 60 ms apart.
wait_handed_over() {
    if [[ $1 == mousepad ]]; then
        local deadline=$((SECONDS + e2e_timeout))
        until [[ $(xdotool getwindowname "$2" 2>/dev/null) == \** ]]; do
            ((SECONDS < deadline)) || fail "the block was not pasted into mousepad"
            sleep 0.1
        done
    else
        sleep 2
    fi
}

# run_editor NAME EDITORLINE KEYSLINE SAVEKEYS...: one whole round.
run_editor() {
    local name=$1 editorLine=$2 keysLine=$3
    shift 3
    local home=$work/$name
    "$qwdtool" sample "$home" >/dev/null
    (cd "$home" && QWD_HOME=$home "$qwdtool" cut log/RAW.LOG >/dev/null)
    iconv -f CP932 -t UTF-8 "$home/SAMPLE.NET" | tr -d '\r' | grep -viE '^editor(keys)?=' |
        { cat; printf '%s\n%s\n' "$editorLine" "$keysLine"; } | to_cp932 >"$home/net.new"
    mv "$home/net.new" "$home/SAMPLE.NET"
    # An upload file from an earlier session: its lines must stay as they are.
    printf '%s\n' '既存の行 表示～テスト \ ~' | to_cp932 >"$home/up/UPLOAD.TXT"
    cp "$home/up/UPLOAD.TXT" "$work/$name-old"

    local rows
    rows=$(QWD_HOME=$home "$qwdtool" list "$home/log/VIEW.LOG" 1 | wc -l)
    ((rows > 0)) || fail "the sample's first board has no articles"
    {
        cat "$work/$name-old"
        QWD_HOME=$home "$qwdtool" compose res "$home/log/VIEW.LOG" 1 0 --title "RES $name" | to_cp932
    } >"$work/$name-expected"

    step "$name: start"
    start_qwd "$home" log/VIEW.LOG
    wait_window "$viewer"
    # The external editor comes up on the upload file; the viewer stays in front.
    local deadline=$((SECONDS + e2e_timeout)) editorWindow=""
    until [[ -n $editorWindow ]]; do
        ((SECONDS < deadline)) || fail "no window of a $name process of its own on the upload file"
        sleep 0.1
        editorWindow=$(editor_window "$home/up/UPLOAD.TXT")
    done
    step "$name: response"
    # The editor's window came up after qwd had put the viewer in front.
    xdotool search --onlyvisible --name "^$viewer\$" windowactivate 2>/dev/null || true
    keys_to "$viewer" F4 F6
    wait_window "$prompt"
    type_to "$prompt" "RES $name"
    keys_to "$prompt" Return
    # qwd raises the editor and sends the keystrokes; then the editor saves.
    local steady=0
    deadline=$((SECONDS + e2e_timeout))
    while ((steady < 5)); do
        [[ $(xdotool getwindowfocus 2>/dev/null) == "$editorWindow" ]] && steady=$((steady + 1)) || steady=0
        ((SECONDS < deadline)) || fail "$name was not brought to the front"
        sleep 0.05
    done
    wait_handed_over "$name" "$editorWindow"
    xdotool key --delay 80 "$@"
    deadline=$((SECONDS + e2e_timeout))
    until cmp -s "$work/$name-expected" "$home/up/UPLOAD.TXT"; do
        ((SECONDS < deadline)) || break
        sleep 0.1
    done
    same_file "$work/$name-expected" "$home/up/UPLOAD.TXT" "$name's upload file"
    step "$name: exit"
    xdotool search --onlyvisible --name "^$viewer\$" windowactivate 2>/dev/null || true
    exit_qwd "$viewer" "$message"
}

ran=0
if command -v mousepad >/dev/null; then
    # Another mousepad of the same session, started first: a plain
    # "mousepad FILE" would hand the file to it and end at once.
    mkdir -p "$work/other"
    : >"$work/other/OTHER.TXT"
    mousepad "$work/other/OTHER.TXT" >/dev/null 2>&1 &
    other_pid=$!
    deadline=$((SECONDS + e2e_timeout))
    until xdotool search --onlyvisible --pid "$other_pid" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "the other mousepad showed no window"
        sleep 0.1
    done
    run_editor mousepad "$mousepad_editor" "$mousepad_keys" ctrl+s
    ran=$((ran + 1))
else
    echo "mousepad not installed: skipped"
fi
if command -v xterm >/dev/null && command -v vim >/dev/null; then
    run_editor vim "$vim_editor" "$vim_keys" Escape colon w Return
    ran=$((ran + 1))
    # A vim command line typed by the keys: ":" "$" "!" and upper case must
    # arrive as themselves, or vim edits the text instead.
    if command -v xclip >/dev/null; then
        run_editor vim-xclip "$vim_editor" \
            'editorkeys={ESC}:$r !xclip -o -selection clipboard{ENTER}' Escape colon w Return
        ran=$((ran + 1))
    else
        echo "xclip not installed: vim reading the clipboard skipped"
    fi
else
    echo "xterm or vim not installed: skipped"
fi
((ran > 0)) || exit 77
echo "PASS"
