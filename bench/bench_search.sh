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
# Then an archive cut from a log whose header lines never repeat
# (bench/make_unique_log beside qwdtool, or in its build's bench/), when
# there is one: a word in one article, in a tenth, in a third, in half (at
# 200,000; a ninth at 1,000,000), and a
# two-character word in every article, against rg -c of the word's CP932
# bytes over the cut files (skipped without rg); medians of runs taken in
# turn. --before OLD_QWDTOOL times another build too, in the same turns.
# --unique-only runs only that part; --log-options passes options to
# make_unique_log (e.g. '--mail 40 --repeat': a log unlike the usual one);
# --words 'W1 W2 ...' searches for these words instead (the first two also
# in the view log), as such a log may hold none of the usual ones.
#
# Then, on that archive, the index itself: its first build against
# qwdtool index of all its articles, its size against the cut files', its
# update after a cut of a tenth more articles against qwdtool index of
# those, and its size over 20 rounds of a cut file changed and the index
# brought up to date (last, as it changes the archive). --index-only runs
# only this part.
#
#   bench/bench_search.sh [QWDTOOL] [--large] [--unique-only] [--index-only]
#                         [--before OLD_QWDTOOL] [--log-options OPTIONS]
#                         [--words 'W1 W2 ...']
#
# Prints BENCH|figure|value|anchor|anchor value|ratio|target lines.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="$root/build/qwdtool"
large=0
unique_only=0
index_only=0
before=""
log_options=""
words="会員123457さん 差出人 Re: その1 会員"
while [ $# -gt 0 ]; do
  case "$1" in
    --large) large=1 ;;
    --unique-only) unique_only=1 ;;
    --index-only) index_only=1 ;;
    --before) before="$2"; shift ;;
    --log-options) log_options="$2"; shift ;;
    --words) words="$2"; shift ;;
    *) tool="$1" ;;
  esac
  shift
done
[ -x "$tool" ] || { echo "qwdtool not found at $tool" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/qwd-bench-search.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# rg's pattern for the bytes of a file: byte escapes, as rg takes only
# UTF-8 patterns otherwise.
rg_pattern() { printf '(?-u)%s' "$(od -An -tx1 "$1" | tr -d ' \n' | sed 's/\(..\)/\\x\1/g')"; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The archive of a log whose header lines never repeat.
unique_archive() {
  local gen n u
  gen="$(dirname "$tool")/bench/make_unique_log"
  [ -x "$gen" ] || gen="$(dirname "$tool")/make_unique_log"
  if [ ! -x "$gen" ]; then
    echo "no make_unique_log beside $tool: the unique archive is left out" >&2
    return 0
  fi
  n=$([ "$large" = 1 ] && echo 1000000 || echo 200000)
  u="$work/u"
  echo "making an archive of $n articles whose header lines never repeat ..." >&2
  "$tool" sample "$u" --articles 10 >/dev/null
  # shellcheck disable=SC2086 # the options are words
  "$gen" "$u" "$n" $log_options
  rm -f "$u"/cut/*
  (cd "$u" && QWD_HOME="$u" "$tool" cut log/RAW.LOG >/dev/null)
  [ "$index_only" = 1 ] && { index_figures; return 0; }
  # Builds the index (a log of other writers may have no hit).
  (cd "$u" && QWD_HOME="$u" "$tool" search --cut 会員 >/dev/null) || true
  local runs=5 word
  # shellcheck disable=SC2086 # the words are words
  for word in $words; do
    local hits a="" b="" c="" k tb="" cmd bcmd=""
    printf '%s' "$word" | iconv -f UTF-8 -t CP932 > "$work/uword"
    cmd="cd '$u' && QWD_HOME='$u' '$tool' search --cut '$word' > '$work/u.txt'"
    [ -n "$before" ] && bcmd="cd '$u' && QWD_HOME='$u' '$before' search --cut '$word' > '$work/ub.txt'"
    for ((k = 0; k < runs; k++)); do
      a+="$(once "$cmd") "
      [ -n "$bcmd" ] && b+="$(once "$bcmd") "
      command -v rg >/dev/null && c+="$(once "cd '$u' && rg -c -a -e '$(rg_pattern "$work/uword")' cut/*.LOG > '$work/rg.txt'") "
    done
    (cd "$u" && QWD_HOME="$u" "$tool" search --cut "$word" > "$work/u.txt") || true
    hits=$(wc -l < "$work/u.txt")
    a=$(echo "$a" | median)
    if [ -n "$bcmd" ]; then
      (cd "$u" && QWD_HOME="$u" "$before" search --cut "$word" > "$work/ub.txt") || true
      cmp -s "$work/u.txt" "$work/ub.txt" || echo "WARNING: \"$word\": the two builds differ" >&2
      tb=$(echo "$b" | median)
      echo "BENCH|unique archive of $n, \"$word\" ($hits hits), before (s)|$tb|this build (s)|$a|$(ratio "$tb" "$a")|-"
    fi
    if [ -n "$c" ]; then
      c=$(echo "$c" | median)
      echo "BENCH|unique archive of $n, \"$word\" ($hits hits) (s)|$a|rg -c of its CP932 bytes (s)|$c|$(ratio "$a" "$c")|<=1.5"
    else
      echo "INFO unique archive of $n, \"$word\" ($hits hits): $a s (no rg for the anchor)" >&2
    fi
  done
  # One view log of those articles, without an index.
  # shellcheck disable=SC2086
  for word in $(echo $words | cut -d' ' -f1-2); do
    local a="" b="" c="" k
    printf '%s' "$word" | iconv -f UTF-8 -t CP932 > "$work/uword"
    for ((k = 0; k < runs; k++)); do
      a+="$(once "cd '$u' && QWD_HOME='$u' '$tool' search log/VIEW.LOG '$word' > '$work/u.txt'") "
      [ -n "$before" ] && b+="$(once "cd '$u' && QWD_HOME='$u' '$before' search log/VIEW.LOG '$word' > '$work/ub.txt'") "
      command -v rg >/dev/null && c+="$(once "cd '$u' && rg -c -a -e '$(rg_pattern "$work/uword")' log/VIEW.LOG > '$work/rg.txt'") "
    done
    (cd "$u" && QWD_HOME="$u" "$tool" search log/VIEW.LOG "$word" > "$work/u.txt") || true
    hits=$(wc -l < "$work/u.txt")
    a=$(echo "$a" | median)
    if [ -n "$b" ]; then
      b=$(echo "$b" | median)
      echo "BENCH|view log of $n, \"$word\" ($hits hits), before (s)|$b|this build (s)|$a|$(ratio "$b" "$a")|-"
    fi
    if [ -n "$c" ]; then
      c=$(echo "$c" | median)
      echo "BENCH|view log of $n, \"$word\" ($hits hits) (s)|$a|rg -c of its CP932 bytes (s)|$c|$(ratio "$a" "$c")|<=1.5"
    fi
  done
  # Last, as it changes the archive.
  index_figures
}

# The index of the unique archive in $u (cut, not indexed yet).
index_figures() {
  local k t a="" c="" cut_bytes db_bytes most=0 share files f m
  local search="cd '$u' && QWD_HOME='$u' '$tool' search --cut 量子計算機 > /dev/null"
  local index="cd '$u' && QWD_HOME='$u' '$tool' index log/VIEW.LOG > /dev/null"
  for ((k = 0; k < 3; k++)); do
    rm -f "$u"/cut/QWDSEARCH.DB*
    a+="$(once "$search") "
    c+="$(once "$index") "
  done
  a=$(echo "$a" | median)
  c=$(echo "$c" | median)
  echo "BENCH|first index build of $n articles (s)|$a|qwdtool index of them (s)|$c|$(ratio "$a" "$c")|<=4"
  cut_bytes=$(cat "$u"/cut/*.LOG | wc -c)
  db_bytes=$(wc -c < "$u/cut/QWDSEARCH.DB")
  echo "BENCH|index of $n articles (bytes)|$db_bytes|their cut files (bytes)|$cut_bytes|$(ratio "$db_bytes" "$cut_bytes")|<=0.2"
  # A cut of a tenth more articles (a log of their own), then the update.
  m=$((n / 10))
  "$tool" sample "$work/m" --articles 10 >/dev/null
  "$gen" "$work/m" "$m"
  (cd "$u" && QWD_HOME="$u" "$tool" cut "$work/m/log/RAW.LOG" >/dev/null)
  t=$(once "$search")
  c=$(best_of 3 "$index")
  echo "BENCH|index update after a cut of $m articles (s)|$t|qwdtool index of them (s)|$c|$(ratio "$t" "$c")|<=5"
  # Twenty rounds of one cut file changed near its start (read again
  # whole) and the index brought up to date: the largest share it reached.
  mapfile -t files < <(ls "$u"/cut/*.LOG)
  for ((k = 0; k < 20; k++)); do
    f="${files[$((k % ${#files[@]}))]}"
    printf 'x' | dd of="$f" bs=1 seek=$((200 + k)) conv=notrunc status=none
    bash -c "$search" >/dev/null 2>&1 || true
    cut_bytes=$(cat "$u"/cut/*.LOG | wc -c)
    db_bytes=$(wc -c < "$u/cut/QWDSEARCH.DB")
    share=$(ratio "$db_bytes" "$cut_bytes")
    awk -v a="$share" -v b="$most" 'BEGIN { exit !(a > b) }' && most=$share
  done
  echo "BENCH|index after 20 rounds of a changed cut file, largest share of the cut files|$most|-|-|$most|<=0.2"
}

. "$root/bench/timing.sh"
once() { wall_of "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.001; printf "%.2f", a / b }'; }

if [ "$unique_only" = 1 ] || [ "$index_only" = 1 ]; then
  unique_archive
  exit 0
fi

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
unique_archive
