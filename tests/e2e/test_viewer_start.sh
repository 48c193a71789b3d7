#!/usr/bin/env bash
# The real qwd under Xvfb on a sample setup: the raw log given on the command
# line is offered for cutting (answered Yes with Enter), the view log is made,
# and the exit command's question (OK) ends the program with QWD.INI written.
# A setup without QWD.INI ends the program with its message and exit code 1.
# Arguments: the paths of qwd and qwdtool.
set -euo pipefail

qwd=${1:?usage: test_viewer_start.sh QWD QWDTOOL}
qwdtool=${2:?usage: test_viewer_start.sh QWD QWDTOOL}
command -v xvfb-run >/dev/null || { echo "xvfb-run not installed: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool not installed: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$qwdtool" sample "$work/s" >/dev/null
"$qwdtool" sample "$work/broken" >/dev/null
rm "$work/broken/QWD.INI"

cat >"$work/drive.sh" <<'DRIVE'
set -u
qwd=$1 work=$2
wait_for() {  # a window title, up to 20 s
    for _ in $(seq 200); do
        xdotool search --name "$1" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
touch "$work/started"
QWD_HOME=$work/s "$qwd" "$work/s/log/RAW.LOG" 2>/dev/null &
pid=$!
wait_for "オフ書きツールＱＷＤ" || { echo "no question"; kill $pid; exit 1; }
sleep 0.5
xdotool key Return
for _ in $(seq 200); do [[ -s $work/s/log/VIEW.LOG ]] && break; sleep 0.1; done
[[ -s $work/s/log/VIEW.LOG ]] || { echo "no view log"; kill $pid; exit 1; }
sleep 1
xdotool key alt+f
sleep 0.3
xdotool key x
wait_for "オフ書きツールＱＷＤ" || { echo "no exit question"; kill $pid; exit 1; }
sleep 0.3
xdotool key Return
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then echo "still running after OK"; kill $pid; exit 1; fi
wait $pid; rc=$?
[[ $rc == 0 ]] || { echo "exit code $rc after the exit command"; exit 1; }
[[ -s $work/s/QWD.INI ]] || { echo "QWD.INI lost"; exit 1; }
[[ $work/s/QWD.INI -nt $work/started ]] || { echo "QWD.INI not rewritten"; exit 1; }

QWD_HOME=$work/broken "$qwd" 2>/dev/null &
pid=$!
wait_for "オフ書きツールＱＷＤ" || { echo "no start-up message"; kill $pid; exit 1; }
sleep 0.5
xdotool key Return
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then echo "still running after the start-up message"; kill $pid; exit 1; fi
wait $pid; rc=$?
[[ $rc == 1 ]] || { echo "exit code $rc after a missing QWD.INI"; exit 1; }
echo "PASS"
DRIVE

timeout 180 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/drive.sh" "$qwd" "$work"
