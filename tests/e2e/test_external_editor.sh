#!/usr/bin/env bash
# The external-editor hand-over on a real X display: our own small X11 editor
# is started, found by its process, raised, and receives Ctrl+End and Ctrl+V
# as key events with the block on the clipboard; once closed, it is started
# again. Arguments: the paths of qwd and qwdtool.
set -euo pipefail

source "$(dirname "$0")/x_session.sh"
e2e_begin_editor test_external_editor.sh "${1:-}" "${2:-}"
log=$work/editor.log

# A display of its own, named by Xvfb itself, so that runs side by side
# cannot pick the same one.
x_start
out=$(cd "$work" && timeout 120 "$driver" "$editor" "$log" "$work" 2>/dev/null)
echo "$out"
cat "$log"
x_cleanup
unset DISPLAY

pid1=$(sed -n 's/^ROUND 1 PID \([0-9]*\) WINDOWS 1$/\1/p' <<<"$out")
pid2=$(sed -n 's/^ROUND 2 PID \([0-9]*\) WINDOWS 1$/\1/p' <<<"$out")
pid3=$(sed -n 's/^ROUND 3 PID \([0-9]*\) WINDOWS 1$/\1/p' <<<"$out")
[[ -n $pid1 && -n $pid2 && -n $pid3 ]] || fail "the editor's window was not found by its process"
[[ $pid1 == "$pid2" ]] || fail "the running editor was not reused"
[[ $pid3 != "$pid1" ]] || fail "the closed editor was not started again"
grep -q '^MESSAGES 0$' <<<"$out" || fail "unexpected messages"
[[ $(grep -c ' START ' "$log") == 2 ]] || fail "expected exactly two editor starts"
grep -q "^$pid1 START $work/BBSUP.TXT$" "$log" || fail "editor not started on the upload file"

# In each round: raised (unobscured, focused), then the two keys, then the paste.
expect_round() {
    local pid=$1 block=$2
    local lines
    lines=$(grep "^$pid " "$log" | cut -d' ' -f2-)
    grep -qx 'UNOBSCURED' <<<"$lines" || fail "$pid was not raised"
    grep -qx 'FOCUS' <<<"$lines" || fail "$pid did not get the focus"
    grep -qx 'KEY End ctrl' <<<"$lines" || fail "$pid did not get Ctrl+End"
    grep -qx 'KEY v ctrl' <<<"$lines" || fail "$pid did not get Ctrl+V"
    grep -qxF "CLIPBOARD $block" <<<"$lines" || fail "$pid did not paste $block"
}
expect_round "$pid1" 'BLOCK1 line\nsecond\n'
expect_round "$pid1" 'BLOCK2\n'
expect_round "$pid3" 'BLOCK3\n'
# Ctrl+End comes before Ctrl+V, and the raise before both, in the second round.
second=$(grep "^$pid1 " "$log" | cut -d' ' -f2- | sed -n '/^OBSCURED$/,$p' | grep -v Control_L | head -5 | tr '\n' '|')
[[ $second == "OBSCURED|UNOBSCURED|FOCUS|KEY End ctrl|KEY v ctrl|" ]] || fail "order in the second round: $second"
echo "PASS"
