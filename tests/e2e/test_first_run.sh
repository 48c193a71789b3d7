#!/usr/bin/env bash
# The first run of an installed qwd, as a new user meets it: the build is
# installed into a prefix, and the installed desktop entry's command is
# started with a fresh home folder (no QWD_HOME, no setup anywhere) on a
# private X display. The program offers the starter setup; Enter (Yes) makes
# it in ~/.config/qwd and the viewer opens on it; the help menu's 目次 shows
# the installed help text in its own window; the exit command writes QWD.INI
# back there; the second start asks nothing.
# Arguments: the paths of qwd and qwdtool (the build folder is qwd's).
set -euo pipefail

qwd=${1:?usage: test_first_run.sh QWD QWDTOOL}
build=$(cd "$(dirname "$qwd")" && pwd)
for tool in Xvfb xdotool cmake; do
    command -v "$tool" >/dev/null || { echo "$tool not installed: skipped"; exit 77; }
done

work=$(mktemp -d)
shots=$build/e2e-failures
source "$(dirname "$0")/x_session.sh"
trap 'x_cleanup; rm -rf "$work"' EXIT

viewer="オフ書きツール ＱＷＤ"
editor="ＱＷＤ内蔵オフ書きエディタ"
message="オフ書きツールＱＷＤ"
help="QWD.txt - ヘルプ"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
entry=$prefix/share/applications/qwd.desktop
[[ -f $entry ]] || { echo "FAIL: no desktop entry installed"; exit 1; }

# The entry's command as a launcher runs it: field codes (%f) dropped, the
# program found on PATH.
read -ra command <<<"$(sed -n 's/^Exec=//p' "$entry")"
launch=()
for word in "${command[@]}"; do
    [[ $word == %? ]] || launch+=("$word")
done
home=$work/home
mkdir -p "$home"
setup=$home/.config/qwd

start_entry() {
    qwd_runs=$((qwd_runs + 1))
    qwd_err=$work/qwd-output-$qwd_runs.txt
    (cd "$home" && exec env -u QWD_HOME -u XDG_CONFIG_HOME HOME="$home" \
        PATH="$prefix/bin:$PATH" XDG_DATA_DIRS="$prefix/share:/usr/share" "${launch[@]}") \
        >"$qwd_err" 2>&1 &
    qwd_pid=$!
}

x_start
echo "display $DISPLAY"

step "first start: the offer"
start_entry
wait_window "$message"
[[ ! -e $setup ]] || fail "$setup was made before the answer"
keys_to "$message" Return                  # Yes, the default button
step "first start: the viewer on the starter setup"
wait_window "$viewer"
wait_window "$editor"                      # shown beside the viewer, as at every start
for f in QWD.INI SAMPLE.NET BOARD.DAT SIGN.DAT FACE.DAT IDLIST.DAT log/RAW.LOG; do
    [[ -f $setup/$f ]] || fail "the starter setup has no $f"
done
for d in cut up tmp backup; do
    [[ -d $setup/$d ]] || fail "the starter setup has no folder $d"
done
# The installed help text serves; the setup keeps no copy of its own.
[[ ! -e $setup/QWD.txt ]] || fail "the starter setup has its own QWD.txt"

step "help"
keys_to "$viewer" alt+h c                  # ﾍﾙﾌﾟ(&H) 目次(&C)
wait_window "$help"
keys_to "$help" Escape
# No window manager here hands the focus back when a window closes.
xdotool search --name "^$viewer\$" windowfocus

step "first start: exit"
touch "$work/before-exit"
exit_qwd "$viewer" "$message"
[[ $setup/QWD.INI -nt $work/before-exit ]] || fail "QWD.INI was not written back to $setup"
[[ ! -e $prefix/bin/QWD.INI ]] || fail "QWD.INI was written beside the program"

step "second start: no question"
start_entry
wait_window "$editor"
wait_focus "$viewer"
xdotool search --name "^$message\$" >/dev/null 2>&1 && fail "a question at the second start"
exit_qwd "$viewer" "$message"
echo PASS
