# shellcheck shell=bash
# Helpers for the scripts that drive the real qwd on a private X display.
# A script that drives qwd sources it and calls e2e_begin; one that drives
# our own small editor calls e2e_begin_editor. Keys are sent only once the
# window that should get them has the focus, so a key never lands in the
# wrong window; every wait has a time limit.

# Generous: a loaded two-core machine may take long to map a window.
e2e_timeout=${E2E_TIMEOUT:-60}
xvfb_pid=""
wm_pid=""
qwd_pid=""
qwd_err=""
fail_step=""
qwd_runs=0

# The opening of a script that drives the real qwd: qwd and qwdtool from its
# two arguments as absolute paths, a skip (exit 77) when a tool it needs is
# missing, a scratch folder, the folder for failure screenshots, and the
# clean-up at exit.
#   e2e_begin SCRIPT QWD QWDTOOL TOOL...
e2e_begin() {
    local script=$1
    qwd=${2:?usage: $script QWD QWDTOOL}
    qwdtool=${3:?usage: $script QWD QWDTOOL}
    shift 3
    qwd=$(cd "$(dirname "$qwd")" && pwd)/$(basename "$qwd")
    qwdtool=$(cd "$(dirname "$qwdtool")" && pwd)/$(basename "$qwdtool")
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$tool not installed: skipped"; exit 77; }
    done
    work=$(mktemp -d)
    shots=$(dirname "$qwd")/e2e-failures
    trap 'x_cleanup; rm -rf "$work"' EXIT
}

# The opening of a script that drives our own small X11 editor through the
# editor driver rather than qwd: as e2e_begin (with Xvfb), and `driver` and
# `editor` from the build folder, which must hold them.
#   e2e_begin_editor SCRIPT QWD QWDTOOL
e2e_begin_editor() {
    e2e_begin "$@" Xvfb
    driver=$(dirname "$qwdtool")/tests/qwd_editor_driver
    editor=$(dirname "$qwdtool")/tests/qwd_fake_editor
    local p
    for p in "$driver" "$editor"; do
        [[ -x $p ]] || { echo "missing $p (build the targets qwd_editor_driver and qwd_fake_editor)"; exit 1; }
    done
}

# Ends what we started: qwd first, then the display, each by its own id.
x_cleanup() {
    set +e
    if [[ -n $qwd_pid ]] && kill -0 "$qwd_pid" 2>/dev/null; then
        kill "$qwd_pid" 2>/dev/null
        wait "$qwd_pid" 2>/dev/null
    fi
    if [[ -n $wm_pid ]] && kill -0 "$wm_pid" 2>/dev/null; then
        kill "$wm_pid" 2>/dev/null
        wait "$wm_pid" 2>/dev/null
    fi
    wm_pid=""
    if [[ -n $xvfb_pid ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    qwd_pid=""
    xvfb_pid=""
}

# Starts Xvfb on the first free display (it names the display itself).
x_start() {
    local numberFile=$work/display
    : >"$numberFile"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberFile" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local deadline=$((SECONDS + e2e_timeout))
    while [[ ! -s $numberFile ]]; do
        kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
        ((SECONDS < deadline)) || { echo "FAIL: Xvfb gave no display number"; exit 1; }
        sleep 0.05
    done
    export DISPLAY=:$(head -n1 "$numberFile")
    # The number is told while the server may still be coming up: wait
    # until it answers.
    until xdpyinfo >/dev/null 2>&1; do
        kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log"; echo "FAIL: Xvfb ended on $DISPLAY"; exit 1; }
        ((SECONDS < deadline)) || { cat "$work/xvfb.log"; echo "FAIL: Xvfb on $DISPLAY did not answer"; exit 1; }
        sleep 0.05
    done
    export QT_QPA_PLATFORM=xcb
    export XDG_RUNTIME_DIR=$work/xdg
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
}

# Starts openbox on the display (after x_start) and waits until it manages
# windows. Its own settings only, so that no user file changes what it does.
x_start_wm() {
    command -v openbox >/dev/null || { echo "openbox not installed: skipped"; exit 77; }
    mkdir -p "$work/openbox"
    XDG_CONFIG_HOME=$work/openbox openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    local deadline=$((SECONDS + e2e_timeout))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        kill -0 "$wm_pid" 2>/dev/null || {
            cat "$work/openbox.log" "$work/xvfb.log"
            echo "FAIL: openbox did not start on $DISPLAY"
            exit 1
        }
        ((SECONDS < deadline)) || { echo "FAIL: openbox did not come up"; exit 1; }
        sleep 0.05
    done
}

# frame_of NAME: "left top width height" of the window's frame, decorations
# included (_NET_FRAME_EXTENTS), in pixels.
frame_of() {
    local id
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
    [[ -n $id ]] || fail "no window named \"$1\" to measure"
    local info x y w h l r t b
    info=$(xwininfo -id "$id")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/.*Width: *//p' <<<"$info")
    h=$(sed -n 's/.*Height: *//p' <<<"$info")
    read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
    echo "$((x - ${l:-0})) $((y - ${t:-0})) $((w + ${l:-0} + ${r:-0})) $((h + ${t:-0} + ${b:-0}))"
}

# Prints what the screen holds: every named window and the focused one.
x_windows() {
    local w
    for w in $(xdotool search --name . 2>/dev/null); do
        echo "  window $w: $(xdotool getwindowname "$w" 2>/dev/null)"
    done
    echo "  focus: $(focused_name)"
}

fail() {
    echo "FAIL${fail_step:+ ($fail_step)}: $*"
    x_windows
    if [[ -n ${DISPLAY:-} ]] && command -v import >/dev/null; then
        mkdir -p "$shots"
        local shot=$shots/$(basename "$0" .sh)-$(date +%H%M%S)-$$.png
        if import -window root "$shot" 2>/dev/null; then
            echo "  screenshot: $shot"
        fi
    fi
    if [[ -n $qwd_err && -s $qwd_err ]]; then
        echo "  qwd's output:"
        sed 's/^/    /' "$qwd_err"
    fi
    exit 1
}

step() {
    fail_step=$1
}

focused_name() {
    xdotool getwindowfocus getwindowname 2>/dev/null || true
}

# Waits until a window of exactly this name is shown.
# (xdotool's own --sync looks only twice a second.)
wait_window() {
    local deadline=$((SECONDS + e2e_timeout))
    until xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "no window named \"$1\" within ${e2e_timeout}s"
        sleep 0.1
    done
}

# Waits until the file exists and is not empty.
wait_file() {
    local deadline=$((SECONDS + e2e_timeout))
    until [[ -s $1 ]]; do
        ((SECONDS < deadline)) || fail "$1 not written within ${e2e_timeout}s"
        sleep 0.05
    done
}

# Waits until the window of exactly this name has the focus and keeps it for
# a few polls, so that a window still being raised cannot take it after.
wait_focus() {
    local name=$1 steady=0 deadline=$((SECONDS + e2e_timeout))
    while ((steady < 5)); do
        if [[ $(focused_name) == "$name" ]]; then
            steady=$((steady + 1))
        else
            steady=0
        fi
        ((SECONDS < deadline)) || fail "\"$name\" did not get the focus within ${e2e_timeout}s"
        sleep 0.05
    done
}

# keys_to NAME KEY...: the keys, once NAME has the focus.
keys_to() {
    local name=$1
    shift
    wait_focus "$name"
    xdotool key --delay 30 "$@"
}

# type_to NAME TEXT: ASCII text typed into NAME.
type_to() {
    wait_focus "$1"
    xdotool type --delay 10 -- "$2"
}

# start_qwd HOME ARG...: the real program on that setup, in that folder.
start_qwd() {
    local home=$1
    shift
    qwd_runs=$((qwd_runs + 1))
    qwd_err=$work/qwd-output-$qwd_runs.txt
    (cd "$home" && QWD_HOME=$home exec "$qwd" "$@") >"$qwd_err" 2>&1 &
    qwd_pid=$!
}

# Waits for qwd to end and checks its exit code.
wait_qwd_exit() {
    local expected=$1 deadline=$((SECONDS + e2e_timeout))
    while kill -0 "$qwd_pid" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "qwd still running ${e2e_timeout}s after the exit command"
        sleep 0.05
    done
    local rc=0
    wait "$qwd_pid" || rc=$?
    qwd_pid=""
    [[ $rc == "$expected" ]] || fail "qwd ended with code $rc, expected $expected"
}

# same_file EXPECTED ACTUAL WHAT: byte for byte, with a readable diff if not.
# Ends the program as a user does: ﾌｧｲﾙ(&F) 終了(&X), then OK to the question.
exit_qwd() {  # viewer title, message title
  keys_to "$1" alt+f x
  wait_window "$2"
  keys_to "$2" Return
  wait_qwd_exit 0
}

same_file() {
    [[ -f $2 ]] || fail "$3: $2 was not written"
    if ! cmp -s "$1" "$2"; then
        echo "--- expected $3 ($1), +++ written ($2), as UTF-8 with CR shown as \\r:"
        diff -u <(shown "$1") <(shown "$2") | head -40 || true
        fail "$3 differs from the expected bytes"
    fi
}

# A CP932 file as readable UTF-8; carriage returns and a missing final line
# break made visible.
shown() {
    iconv -f CP932 -t UTF-8 "$1" 2>/dev/null | sed 's/\r/\\r/g' || cat -A "$1"
    [[ ! -s $1 || $(tail -c1 "$1" | od -An -c) == *'\n'* ]] || printf '\n(no line break at the end)\n'
}

# to_cp932 < UTF-8 text with LF ends > CP932 text with CR LF ends.
to_cp932() {
    sed 's/$/\r/' | iconv -f UTF-8 -t CP932
}
