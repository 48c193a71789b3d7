#!/usr/bin/env bash
# Search window benchmark (offscreen, bench_search_window): from Enter to the
# first result row shown, for a word in every article and one in a tenth of
# them, against the limit of 0.1 s and, in the same run, `qwdtool search
# --cut` of a word in 20 articles; every row in against `qwdtool search --cut`
# of the same word; 中止 to the end of the search; the open view log; and a
# search started while the index catches up with a cut of 100,000 articles.
# The archive holds 200,000 articles, or 1,000,000 with --large.
#
#   cmake -B build -DQWD_BUILD_BENCH=ON && ninja -C build qwdtool bench_search_window
#   bench/bench_search_window.sh [BUILD_DIR] [--large]
#
# Prints BENCH|figure|value|anchor|anchor value|ratio|target lines.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
large=0
for a in "$@"; do
  case "$a" in
    --large) large=1 ;;
    *) build="$a" ;;
  esac
done
build="$(cd "$build" && pwd)"
tool="$build/qwdtool"
window="$(find "$build" -name bench_search_window -type f -perm -u+x | head -1)"
[ -x "$tool" ] || { echo "qwdtool not found in $build" >&2; exit 1; }
[ -n "$window" ] || { echo "bench_search_window not found in $build (configure with -DQWD_BUILD_BENCH=ON)" >&2; exit 1; }
. "$root/bench/timing.sh"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.001; printf "%.2f", a / b }'; }

work="$(mktemp -d "${TMPDIR:-/tmp}/qwd-bench-window.XXXXXX")"
trap 'rm -rf "$work"' EXIT
n=$([ "$large" = 1 ] && echo 1000000 || echo 200000)
echo "making a sample of $n articles in $work ..." >&2
"$tool" sample "$work/s" --articles "$n" >/dev/null
export QWD_HOME="$work/s" QT_QPA_PLATFORM=offscreen
cd "$work/s"
"$tool" cut log/RAW.LOG >/dev/null 2>&1
rm -f log/RAW.LOG
"$tool" search --cut 夜更かし >/dev/null  # the index built
limit=0.1

# The window's line: first_s all_s rows start_s stop_s (medians of 5).
run() { "$window" "$@" 2>/dev/null; }

# 1. The open view log.
read -r first _ rows _ < <(run の --log log/VIEW.LOG --runs 5)
echo "BENCH|search window, view log of $n, \"の\" ($rows hits): Enter to first row (s)|$first|limit (s)|$limit|$(ratio "$first" "$limit")|<=1"

# 2. The cut files, with a few articles of words of their own as the anchor.
for i in $(seq 20); do
  printf '◆ボード:FREETALK 番号:%06d 96/04/01 21:34\r\n発言者:SMP09999 測定係\r\n題名:測定\r\n量子計算機と鰻の話 %d\r\n' $((9000 + i)) "$i"
done | iconv -f UTF-8 -t CP932 > "$work/rare.log"
"$tool" cut "$work/rare.log" >/dev/null 2>&1
"$tool" search --cut 量子計算機 >/dev/null
anchor=$(best_of 5 "'$tool' search --cut 量子計算機 > '$work/rare.txt'")
for word in の 夜更かし; do
  read -r first all rows _ < <(run "$word" --runs 5)
  tool_all=$(best_of 3 "'$tool' search --cut '$word' > '$work/all.txt'")
  name="search window, archive of $n, \"$word\" ($rows hits)"
  echo "BENCH|$name: Enter to first row (s)|$first|limit (s)|$limit|$(ratio "$first" "$limit")|<=1"
  echo "BENCH|$name: Enter to first row (s)|$first|qwdtool search --cut, a word in 20 articles (s)|$anchor|$(ratio "$first" "$anchor")|-"
  echo "BENCH|$name: every row in (s)|$all|qwdtool search --cut of it (s)|$tool_all|$(ratio "$all" "$tool_all")|-"
done
read -r _ _ rows _ stop < <(run の --cancel --runs 5)
echo "BENCH|search window, archive of $n, \"の\": 中止 at the first row to the end (s)|$stop|limit (s)|$limit|$(ratio "$stop" "$limit")|<=1"

# 3. A cut of 100,000 more articles in the viewer, then at once a search:
# the index catches up in the background meanwhile.
"$tool" sample "$work/more" --articles 100000 >/dev/null
read -r first all rows _ < <(run の --behind "$work/more/log/RAW.LOG")
echo "BENCH|search window, archive of $n + 100,000 just cut, \"の\" ($rows hits): Enter to first row (s)|$first|limit (s)|$limit|$(ratio "$first" "$limit")|<=1"
