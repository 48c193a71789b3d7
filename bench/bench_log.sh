#!/usr/bin/env bash
# Log benchmark: cutting, indexing and the memory of indexing on a sample raw
# log of 100,000 articles (about 1 KB each), each figure against its anchor.
#
#   bench/bench_log.sh [QWDTOOL] [ARTICLES]
#
# Prints one line per figure: name, value, anchor, ratio, target; then the
# same as BENCH lines for bench/run_all.sh:
#   BENCH|figure|value|anchor|anchor value|ratio|target
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${1:-$root/build/qwdtool}"
articles="${2:-100000}"
[ -x "$tool" ] || { echo "qwdtool not found at $tool (build it, or pass its path)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/qwd-bench-log.XXXXXX")"
trap 'rm -rf "$work"' EXIT

. "$root/bench/timing.sh"

# Peak resident set size (KiB) of a command: GNU time when installed, else a
# poll of /proc (coarser, but enough for a 10% comparison).
peak_kib() {
  if [ -x /usr/bin/time ] && /usr/bin/time -f %M true >/dev/null 2>&1; then
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1
    cat "$work/rss"
    return
  fi
  "$@" >/dev/null 2>&1 &
  local pid=$! peak=0 rss
  while kill -0 "$pid" 2>/dev/null; do
    rss=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ -n "$rss" ] && [ "$rss" -gt "$peak" ] && peak=$rss
    sleep 0.01
  done
  wait "$pid" || true
  echo "$peak"
}

row() {  # name value anchor ratio target
  printf '%-26s %12s %12s %8s   %s\n' "$@"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.001; printf "%.2f", a / b }'; }

echo "making samples of $articles articles in $work ..." >&2
"$tool" sample "$work/s1" --articles "$articles"
"$tool" sample "$work/s10" --articles "$articles" --body-scale 10
raw="$work/s1/log/RAW.LOG"
export QWD_HOME="$work/s1"
prefix="$(grep -a '^bbsheader=' "$work/s1/SAMPLE.NET" | head -1 | cut -d= -f2- | tr -d '\r')"
size_mb=$(awk -v b="$(stat -c %s "$raw")" 'BEGIN{printf "%.0f", b/1048576}')
echo "raw log: $size_mb MiB; index runs on the view log made by the cut" >&2

# Cutting appends to the cut files: start each run from empty ones so that
# every run writes the same bytes.
cut_cmd="rm -f $work/s1/cut/*.LOG; '$tool' cut '$raw'"
tee_cmd="tee '$work/A' < '$raw' > '$work/B'"
t_cut=$(best_of 3 "$cut_cmd")
t_tee=$(best_of 3 "$tee_cmd")
# A cut syncs every file it wrote (a power cut must not tear the archive):
# the same copying with both outputs synced is its anchor for that cost.
t_teesync=$(best_of 3 "$tee_cmd && sync '$work/A' '$work/B'")

view="$work/s1/log/VIEW.LOG"
# The prefix as the log holds it (CP932), in a file, so the anchor runs
# nothing but grep.
printf '%s' "$prefix" | iconv -f UTF-8 -t CP932 > "$work/prefix" 2>/dev/null ||
  printf '%s' "$prefix" > "$work/prefix"
grep -q -a -F -f "$work/prefix" "$view" || printf '%s' "$prefix" > "$work/prefix"
index_cmd="'$tool' index '$view' > '$work/index.txt'"
grep_cmd="LC_ALL=C grep -c -a -F -f '$work/prefix' '$view' > '$work/grep.txt'"
t_index=$(best_of 3 "$index_cmd")
t_grep=$(best_of 3 "$grep_cmd")

# Memory: the same articles with ten times longer bodies.
QWD_HOME="$work/s10" "$tool" cut "$work/s10/log/RAW.LOG"
m1=$(QWD_HOME="$work/s1" peak_kib "$tool" index "$view")
m10=$(QWD_HOME="$work/s10" peak_kib "$tool" index "$work/s10/log/VIEW.LOG")
growth=$(awk -v a="$m10" -v b="$m1" 'BEGIN{printf "%.1f%%", (a - b) * 100 / b}')

row figure value anchor ratio target
row "cut (s) vs tee" "$t_cut" "$t_tee" "$(ratio "$t_cut" "$t_tee")" "<= 2x"
row "cut (s) vs tee + sync" "$t_cut" "$t_teesync" "$(ratio "$t_cut" "$t_teesync")" "<= 1.5x"
row "index (s) vs grep -c" "$t_index" "$t_grep" "$(ratio "$t_index" "$t_grep")" "<= 5x"
row "index peak RSS (KiB) 10x" "$m10" "$m1" "$growth" "< 10% growth"

ratio3() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.001; printf "%.3f", a / b }'; }
echo "BENCH|qwdtool cut (s)|$t_cut|tee A < RAWLOG > B (s)|$t_tee|$(ratio "$t_cut" "$t_tee")|<=2"
echo "BENCH|qwdtool cut (s)|$t_cut|tee A < RAWLOG > B; sync A B (s)|$t_teesync|$(ratio "$t_cut" "$t_teesync")|<=1.5"
echo "BENCH|qwdtool index (s)|$t_index|grep -c header prefix (s)|$t_grep|$(ratio "$t_index" "$t_grep")|<=5"
echo "BENCH|index peak RSS, 10x bodies (KiB)|$m10|index peak RSS, 1x bodies (KiB)|$m1|$(ratio3 "$m10" "$m1")|<1.10"
