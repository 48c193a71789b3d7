#!/usr/bin/env bash
# qwdtool list of one large board as a tree against the same board in log
# order, on boards of several shapes: header texts that never repeat and
# that repeat, threads that fan out, run deep or are one long chain of
# answers each, a flat board, a log that is half mail. Each board's rows are timed as whole runs with the
# reading of the log taken out: the anchor is qwdtool list of an entry
# without articles, which reads and indexes the log as the others do and
# lists nothing.
#
#   bench/bench_list.sh BUILD_DIR OUT_DIR [ARTICLES] [RUNS]   (default 300000, 9)
#
# Each time is the median of RUNS runs taken in turn with the others.
# Prints BENCH lines (BENCH|figure|value|anchor|anchor value|ratio|target)
# and leaves the raw figures in OUT_DIR/list.txt.
set -euo pipefail
build="${1:?build dir}"
out="${2:?output dir}"
n="${3:-300000}"
runs="${4:-9}"
tool="$build/qwdtool"
gen="$build/bench/make_unique_log"
mkdir -p "$out"
work="$(mktemp -d "${TMPDIR:-/tmp}/qwd-bench-list.XXXXXX")"
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.4f", b - a }'; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a - b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.0001; printf "%.2f", a / b }'; }
timed() {
  local t0
  t0=$(now)
  bash -c "$1" 2>>"$work/stderr"
  since "$t0"
}

# name and make_unique_log options of each board
shapes=(
  "unique|"
  "repeated texts|--repeat"
  "deep threads|--answers 60 --deep"
  "long chains|--answers 90 --deep"
  "repeated texts, long chains|--repeat --answers 90 --deep"
  "flat|--answers 0"
  "half mail|--mail 50"
)
for entry in "${shapes[@]}"; do
  name="${entry%%|*}"
  opts="${entry#*|}"
  s="$work/tree"
  flat="$work/flat"
  rm -rf "$s" "$flat"
  echo "list, $name, $n articles ..." >&2
  "$tool" sample "$s" --articles 10 >/dev/null
  # shellcheck disable=SC2086 # the options are words
  "$gen" "$s" "$n" 1 $opts
  QWD_HOME="$s" "$tool" cut "$s/log/RAW.LOG" >/dev/null 2>>"$work/stderr"
  view="$s/log/VIEW.LOG"
  mkdir -p "$flat"
  find "$s" -maxdepth 1 -type f -exec cp {} "$flat" \;
  sed -i 's/^ChkTreeView=.*/ChkTreeView=True/' "$s/QWD.INI"
  sed -i 's/^ChkTreeView=.*/ChkTreeView=False/' "$flat/QWD.INI"
  # Every board article is on the first board; the second has none.
  rows=$(QWD_HOME="$s" "$tool" list "$view" 1 | wc -l)
  [ "$(QWD_HOME="$s" "$tool" list "$view" 2 | wc -l)" = 0 ] ||
    { echo "bench_list: entry 2 is not empty" >&2; exit 1; }
  e="" t="" l=""
  for ((k = 0; k < runs; k++)); do
    e+="$(timed "QWD_HOME='$s' '$tool' list '$view' 2 >'$out/list-none.out'") "
    t+="$(timed "QWD_HOME='$s' '$tool' list '$view' 1 >'$out/list-tree.out'") "
    l+="$(timed "QWD_HOME='$flat' '$tool' list '$view' 1 >'$out/list-log.out'") "
  done
  te=$(echo "$e" | median)
  tt=$(echo "$t" | median)
  tl=$(echo "$l" | median)
  # How much longer the tree's rows are (their indents), which the rows'
  # time follows as well.
  longer=$(ratio "$(stat -c %s "$out/list-tree.out")" "$(stat -c %s "$out/list-log.out")")
  echo "LIST $name|$n|$rows rows|tree bytes/log bytes $longer|none $te|tree $tt|log $tl|runs none: $e tree: $t log: $l" >>"$out/list.txt"
  rt=$(minus "$tt" "$te")
  rl=$(minus "$tl" "$te")
  echo "BENCH|qwdtool list rows, tree, $name, $n ($rows rows, s, reading taken out)|$rt|the same in log order (s)|$rl|$(ratio "$rt" "$rl")|<=1.5"
done
