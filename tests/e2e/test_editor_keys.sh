#!/usr/bin/env bash
# `editorkeys` types what it says on a real X display: characters on the
# Shift level get Shift, upper case stays upper case, and a character that
# the keyboard lacks still arrives (through a key borrowed for the moment and
# given back). Our own small X11 editor records what each key typed.
# Arguments: the paths of qwd and qwdtool.
set -euo pipefail

source "$(dirname "$0")/x_session.sh"
e2e_begin_editor test_editor_keys.sh "${1:-}" "${2:-}"

# The keys a vim user gives to read the clipboard in, then characters that
# need Shift, an upper case letter, and two that a US keyboard does not have.
keys='{ESC}:$r !xclip -o -selection clipboard{ENTER}R+a%{F}é~あ'
expected='\e:$r !xclip -o -selection clipboard\rRAf\xe9~'

x_start
log=$work/editor.log
out=$(cd "$work" && timeout 120 "$driver" "$editor" "$log" "$work" "$keys" 2>/dev/null)
echo "$out"
cat "$log"
x_cleanup
unset DISPLAY

grep -q '^KEYS SENT MESSAGES 0$' <<<"$out" || fail "the hand-over did not end quietly"
typed=$(sed -n 's/^[0-9]* TYPED //p' "$log" | tr -d '\n')
[[ $typed == "$expected" ]] || fail "typed '$typed', expected '$expected'"
grep -q ' KEY f$' "$log" || fail "Alt+F did not arrive as the f key"
grep -q ' KEY U3042$' "$log" || fail "a character without a key did not arrive"
grep -q '^KEYMAP SAME$' <<<"$out" || fail "the borrowed key was not given back"
echo "PASS"
