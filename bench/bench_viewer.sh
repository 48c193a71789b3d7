#!/usr/bin/env bash
# Viewer benchmark: opening the view log of a 100,000-article sample in the
# viewer (offscreen, from OpenLog until the mailbox's list and first article
# are shown) against `qwdtool index` on the same file, in the same run.
# Target: at most 1.5 times the index time.
#
#   cmake -B build -DQWD_BUILD_BENCH=ON && ninja -C build qwdtool bench_viewer_open
#   bench/bench_viewer.sh [BUILD_DIR] [ARTICLES]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
articles="${2:-100000}"
tool="$build/qwdtool"
viewer="$(find "$build" -name bench_viewer_open -type f -perm -u+x | head -1)"
[ -x "$tool" ] || { echo "qwdtool not found in $build" >&2; exit 1; }
[ -n "$viewer" ] || { echo "bench_viewer_open not found in $build (configure with -DQWD_BUILD_BENCH=ON)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/qwd-bench-viewer.XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "making a sample of $articles articles in $work ..." >&2
"$tool" sample "$work/s" --articles "$articles" >/dev/null
export QWD_HOME="$work/s"
"$tool" cut "$work/s/log/RAW.LOG" >/dev/null 2>&1
viewlog="$work/s/log/VIEW.LOG"

# Best of three wall-clock seconds of `qwdtool index`.
best=""
for _ in 1 2 3; do
  t0=$(date +%s.%N)
  "$tool" index "$viewlog" >/dev/null
  t1=$(date +%s.%N)
  t=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.3f", b - a}')
  if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a<b)}'; then best="$t"; fi
done

read -r open rows total board boardRows _ < <(QT_QPA_PLATFORM=offscreen "$viewer" "$viewlog" 2>/dev/null)
# Every article read: each opening loads and matches all the marks.
read -r marked _ < <(QT_QPA_PLATFORM=offscreen "$viewer" "$viewlog" 3 --marks 2>/dev/null)
ratio=$(awk -v a="$open" -v b="$best" 'BEGIN { if (b <= 0) b = 0.001; printf "%.2f", a / b }')
marksRatio=$(awk -v a="$marked" -v b="$best" 'BEGIN { if (b <= 0) b = 0.001; printf "%.2f", a / b }')
printf '%-28s %10s s\n' "qwdtool index" "$best"
printf '%-28s %10s s   (%s articles, %s rows in the first list)\n' "viewer OpenLog to shown" "$open" "$total" "$rows"
printf '%-28s %10s s   (%s rows)\n' "viewer largest board shown" "$board" "$boardRows"
printf '%-28s %10s s   (every article marked read)\n' "viewer OpenLog, read marks" "$marked"
printf '%-28s %10s     target <= 1.50\n' "ratio" "$ratio"
printf '%-28s %10s     target <= 1.50\n' "ratio with read marks" "$marksRatio"
awk -v r="$ratio" -v m="$marksRatio" 'BEGIN { exit !(r <= 1.5 && m <= 1.5) }'
