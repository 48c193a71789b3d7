#!/usr/bin/env bash
# Search benchmark on sample logs:
#  - qwdtool search of a 100,000-article view log against qwdtool index of it;
#  - bringing the cut folder's search index up to date after a cut of
#    100,000 articles (against 5 s);
#  - searches of the cut files with an up-to-date index: a word of three or
#    more characters (against 50 ms) and a one-character word (against grep -c
#    of its CP932 bytes over the cut files).
# The archive holds 200,000 articles, or 1,000,000 with --large.
#
#   bench/bench_search.sh [QWDTOOL] [--large]
#
# Prints BENCH|figure|value|anchor|anchor value|ratio|target lines.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="$root/build/qwdtool"
large=0
for a in "$@"; do
  case "$a" in
    --large) large=1 ;;
    *) tool="$a" ;;
  esac
done
[ -x "$tool" ] || { echo "qwdtool not found at $tool" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/qwd-bench-search.XXXXXX")"
trap 'rm -rf "$work"' EXIT

. "$root/bench/timing.sh"
once() {
  local t0 t1
  t0=$(date +%s.%N)
  bash -c "$1" >/dev/null 2>&1 || true
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.3f", b - a}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.001; printf "%.2f", a / b }'; }

home="$work/s"
export QWD_HOME="$home"
echo "making a sample of 100,000 articles ..." >&2
"$tool" sample "$home" --articles 100000
(cd "$home" && "$tool" cut log/RAW.LOG)
view="$home/log/VIEW.LOG"
cd "$home"

# 1. One log without an index against indexing it.
t_index=$(best_of 5 "'$tool' index '$view' > '$work/index.txt'")
for word in 夜更かし ハードディスク; do
  t=$(best_of 5 "'$tool' search '$view' $word > '$work/search.txt'")
  hits=$("$tool" search "$view" $word | wc -l)
  echo "BENCH|search of a 100k log, \"$word\" ($hits hits) (s)|$t|qwdtool index of it (s)|$t_index|$(ratio "$t" "$t_index")|<=1"
done

# 2. The archive: the first cut indexed, then a cut of 100,000 more articles.
"$tool" search --cut 夜更かし >/dev/null
if [ "$large" = 1 ]; then
  echo "making 800,000 more articles for the archive ..." >&2
  "$tool" sample "$work/big" --articles 800000 >/dev/null
  "$tool" cut "$work/big/log/RAW.LOG"
  "$tool" search --cut 夜更かし >/dev/null
  archive=1,000,000
else
  archive=200,000
fi
"$tool" sample "$work/more" --articles 100000 >/dev/null
"$tool" cut "$work/more/log/RAW.LOG"
# Timed with a word no article holds yet, so the figure is the update alone
# (a word in most articles costs its own search on top: see INFO below).
t_update=$(once "'$tool' search --cut 量子計算機 > '$work/update.txt'")
echo "BENCH|index update after a cut of 100k articles (s)|$t_update|limit (s)|5|$(ratio "$t_update" 5)|<=1"

# 3. Searches with an up-to-date index, for words a user looks up: the
# sample's bodies are a few dozen sentences, so a few articles with words of
# their own are cut into the archive first (and indexed).
for i in $(seq 20); do
  printf '◆ボード:FREETALK 番号:%06d 96/04/01 21:34\r\n発言者:SMP09999 測定係\r\n題名:測定\r\n量子計算機と鰻の話 %d\r\n' $((9000 + i)) "$i"
done | iconv -f UTF-8 -t CP932 > "$work/rare.log"
"$tool" cut "$work/rare.log"
"$tool" search --cut 量子計算機 >/dev/null
t3=$(best_of 5 "'$tool' search --cut 量子計算機 > '$work/s3.txt'")
hits=$(wc -l < "$work/s3.txt")
echo "BENCH|archive of $archive, \"量子計算機\" ($hits hits) (s)|$t3|limit (s)|0.05|$(ratio "$t3" 0.05)|<=1"
printf '%s' 鰻 | iconv -f UTF-8 -t CP932 > "$work/char"
t1=$(best_of 5 "'$tool' search --cut 鰻 > '$work/s1.txt'")
t_grep=$(best_of 5 "LC_ALL=C grep -c -a -F -f '$work/char' cut/*.LOG > '$work/grep.txt'")
hits=$(wc -l < "$work/s1.txt")
echo "BENCH|archive of $archive, \"鰻\" ($hits hits) (s)|$t1|grep -c of its CP932 bytes (s)|$t_grep|$(ratio "$t1" "$t_grep")|<=1.5"
# The same with words in most articles, for the record (no target).
t3c=$(best_of 3 "'$tool' search --cut 夜更かし > '$work/c3.txt'")
printf '%s' 雨 | iconv -f UTF-8 -t CP932 > "$work/char2"
t1c=$(best_of 3 "'$tool' search --cut 雨 > '$work/c1.txt'")
t_grepc=$(best_of 3 "LC_ALL=C grep -c -a -F -f '$work/char2' cut/*.LOG > '$work/grep2.txt'")
echo "INFO common words: 夜更かし $(wc -l < "$work/c3.txt") hits ${t3c} s; 雨 $(wc -l < "$work/c1.txt") hits ${t1c} s, grep -c ${t_grepc} s" >&2
