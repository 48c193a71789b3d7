#!/usr/bin/env bash
# Ending the real viewer after a log was open: qwd under Xvfb opens the view
# log given as its argument, then 終了(&X) is chosen and its question answered
# OK; the figure is the time from OK until the process has ended. Median of
# RUNS (default 5). Needs xvfb-run and xdotool.
#
#   bench/bench_viewer_exit.sh QWD SETUP_DIR [RUNS]
#
# SETUP_DIR is a sample setup whose log/VIEW.LOG is opened. Prints the
# seconds of each run, then "median S".
set -euo pipefail
qwd="${1:?usage: bench_viewer_exit.sh QWD SETUP_DIR [RUNS]}"
setup="${2:?setup dir}"
runs="${3:-5}"
command -v xvfb-run >/dev/null || { echo "xvfb-run not installed" >&2; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool not installed" >&2; exit 77; }
drive="$(mktemp)"
trap 'rm -f "$drive"' EXIT
cat >"$drive" <<'DRIVE'
set -u
qwd=$1 setup=$2
QWD_HOME=$setup "$qwd" "$setup/log/VIEW.LOG" 2>/dev/null &
pid=$!
# The log is open once the counter shows the articles: wait for the window,
# then long enough for the indexing.
for _ in $(seq 300); do xdotool search --name "オフ書きツール ＱＷＤ" >/dev/null 2>&1 && break; sleep 0.1; done
sleep "${OPEN_WAIT:-4}"
xdotool key alt+f
sleep 0.3
xdotool key x
for _ in $(seq 100); do xdotool search --name "^オフ書きツールＱＷＤ$" >/dev/null 2>&1 && break; sleep 0.05; done
sleep 0.3
t0=$(date +%s.%N)
xdotool key Return
while kill -0 $pid 2>/dev/null; do sleep 0.005; done
t1=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
DRIVE
all=""
for ((k = 0; k < runs; k++)); do
  t=$(xvfb-run -a bash "$drive" "$qwd" "$setup" | tail -1)
  echo "$t"
  all+="$t "
done
echo "median $(echo "$all" | tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
