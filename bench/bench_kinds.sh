#!/usr/bin/env bash
# The log model's figures on both kinds of log: the sample (`qwdtool sample`,
# whose writer and title lines repeat) and logs whose header lines never
# repeat (bench/make_unique_log: unique writers, IDs and titles, 10% mail,
# some responses, a few repeated numbers), each at every size given; then
# the viewer once more on such a log whose board articles are all on one
# board ("oneboard"), for the largest board list there can be, and qwdtool
# list of that board as a tree against log order.
#
#   bench/bench_kinds.sh BUILD_DIR OUT_DIR [ARTICLES...]   (default 100000 1000000)
#
# Each time is the median of 5 runs taken in turn with its anchor's runs;
# every command writes its output to a file in OUT_DIR. Prints BENCH lines
# (BENCH|figure|value|anchor|anchor value|ratio|target) and leaves the raw
# figures in OUT_DIR/kinds.txt. Needs about 3 GB of disk per million articles.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?build dir}"
out="${2:?output dir}"
shift 2
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)
tool="$build/qwdtool"
gen="$build/bench/make_unique_log"
tree="$build/bench/bench_tree"
viewer="$(find "$build" -name bench_viewer_open -type f -perm -u+x 2>/dev/null | head -1)"
qwd="$build/qwd"
runs=5
mkdir -p "$out"
work="$(mktemp -d "${TMPDIR:-/tmp}/qwd-bench-kinds.XXXXXX")"
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.4f", b - a }'; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.0001; printf "%.2f", a / b }'; }
per_article() { awk -v p="$1" -v b="$2" -v n="$3" 'BEGIN { v = (p - b) * 1024 / n; if (v < 0) v = 0; printf "%.0f", v }'; }
bench() { echo "BENCH|$1|$2|$3|$4|$(ratio "$2" "$4")|$5"; }

# Seconds of one run of a command line (its output goes where the line says).
timed() {
  local t0
  t0=$(now)
  bash -c "$1" 2>>"$work/stderr"
  since "$t0"
}

# Medians of `runs` runs of two command lines taken in turn: "a b".
alternate() {
  local a="" b="" k
  for ((k = 0; k < runs; k++)); do
    a+="$(timed "$1") "
    b+="$(timed "$2") "
  done
  echo "$(echo "$a" | median) $(echo "$b" | median)"
}

# The same for three command lines: "a b c".
alternate3() {
  local a="" b="" c="" k
  for ((k = 0; k < runs; k++)); do
    a+="$(timed "$1") "
    b+="$(timed "$2") "
    c+="$(timed "$3") "
  done
  echo "$(echo "$a" | median) $(echo "$b" | median) $(echo "$c" | median)"
}

# Cutting setup `1` against tee, in the folder `2`: plain, and with both
# outputs synced as the cut syncs its files (a power cut must not tear the
# archive). Prints the rows, `3` naming where.
cut_rows() {
  local s="$1" w="$2" where="$3" t_cut t_tee t_sync
  read -r t_cut t_tee t_sync < <(alternate3 \
    "rm -f '$s'/cut/*.LOG; QWD_HOME='$s' '$tool' cut '$s/log/RAW.LOG' >'$out/cut.out'" \
    "tee '$w/A' <'$s/log/RAW.LOG' >'$w/B'" \
    "tee '$w/A' <'$s/log/RAW.LOG' >'$w/B'; sync '$w/A' '$w/B'")
  rm -f "$w/A" "$w/B"
  bench "qwdtool cut, $tag, $where (s)" "$t_cut" "tee A < raw > B (s)" "$t_tee" "<=1.0"
  bench "qwdtool cut, $tag, $where (s)" "$t_cut" "tee A < raw > B; sync A B (s)" "$t_sync" "<=1.0"
}

# A folder in memory (tmpfs), where writing costs no disk time, when one
# has room for `1` bytes; else nothing.
memory_folder() {
  local d=/dev/shm
  [ -d "$d" ] && [ -w "$d" ] && [ "$(stat -f -c %T "$d" 2>/dev/null)" = tmpfs ] || return 0
  local free=$(($(stat -f -c %a "$d") * $(stat -f -c %S "$d")))
  [ "$free" -gt "$1" ] && mktemp -d "$d/qwd-bench-cut.XXXXXX"
}

# The anchor of indexing: grep counting the lines that begin with either
# header prefix, the prefixes as the log holds them (the net data file is
# in the log's charset), as basic regular expressions with their special
# bytes escaped.
patterns() {
  local net="$1/SAMPLE.NET"
  for key in mailheader bbsheader; do
    LC_ALL=C grep -a "^$key=" "$net" | head -1 | LC_ALL=C cut -d= -f2- | tr -d '\r'
  done | LC_ALL=C sed 's/[].[\\*^$]/\\&/g; s/^/^/'
}

# The memory targets hold per article at 1,000,000 articles; on smaller logs
# the few megabytes that every large log costs alike (the reading threads'
# buffers, the tables' first blocks) weigh more per article, and the row only
# informs ("-").
memory_target() {
  if [ "$2" -ge 1000000 ]; then echo "<=$1"; else echo "-"; fi
}

# The program's own size: indexing a log of ten articles.
"$tool" sample "$work/tiny" --articles 10 >/dev/null
QWD_HOME="$work/tiny" /usr/bin/time -f %M -o "$work/rss" "$tool" index "$work/tiny/log/RAW.LOG" >/dev/null
base_index=$(cat "$work/rss")

for n in "${sizes[@]}"; do
  for kind in sample unique oneboard; do
    s="$work/$kind$n"
    echo "$kind log of $n articles ..." >&2
    if [ "$kind" = sample ]; then
      "$tool" sample "$s" --articles "$n" >/dev/null
    else
      "$tool" sample "$s" --articles 10 >/dev/null
      "$gen" "$s" "$n" "$([ "$kind" = oneboard ] && echo 1 || echo 99)"
    fi
    export QWD_HOME="$s"
    raw="$s/log/RAW.LOG"
    view="$s/log/VIEW.LOG"
    tag="$kind, $n"
    mb=$(awk -v b="$(stat -c %s "$raw")" 'BEGIN { printf "%.0f", b / 1048576 }')
    echo "KIND $kind $n raw_mib $mb" >>"$out/kinds.txt"

    if [ "$kind" = oneboard ]; then
      "$tool" cut "$raw" >"$out/cut.out" 2>>"$work/stderr"
    else
      # Cutting appends to the cut files: each run starts from empty ones.
      # Here (on a disk the cut waits for what it wrote), then in memory.
      cut_rows "$s" "$work" "$(df --output=fstype "$work" | tail -1)"
      bytes=$(stat -c %s "$raw")
      m=$(memory_folder $((bytes * 6)))
      if [ -n "$m" ]; then
        cp -r "$s" "$m/setup"
        cut_rows "$m/setup" "$m" tmpfs
        rm -rf "$m"
      fi

      patterns "$s" >"$work/patterns"
      read -r t_index t_grep < <(alternate "'$tool' index '$view' >'$out/index.out'" \
        "LC_ALL=C grep -c -a -f '$work/patterns' '$view' >'$out/grep.out'")
      bench "qwdtool index, $tag (s)" "$t_index" "grep -c both header prefixes (s)" "$t_grep" "<=2"

      /usr/bin/time -f %M -o "$work/rss" "$tool" index "$view" >"$out/index.out"
      m=$(cat "$work/rss")
      echo "BENCH|index peak bytes/article, $tag|$(per_article "$m" "$base_index" "$n")|-|-|$(per_article "$m" "$base_index" "$n")|$(memory_target 128 "$n")"
    fi

    if [ -n "$viewer" ]; then
      # The viewer opens the view log once per process; its runs in turn
      # with those of qwdtool index.
      vo="" vb="" vi="" ve="" line=""
      for ((k = 0; k < runs; k++)); do
        line=$(QT_QPA_PLATFORM=offscreen "$viewer" "$view" 1 2>>"$work/stderr")
        end=$(date +%s%N)
        read -r open _ total board rows basek openk boardk endns <<<"$line"
        vo+="$open "
        vb+="$board "
        ve+="$(awk -v a="$endns" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }') "
        vi+="$(timed "'$tool' index '$view' >'$out/index.out'") "
      done
      echo "VIEWER $kind $n $line" >>"$out/kinds.txt"
      echo "VIEWERRUNS $kind $n open: $vo board: $vb end: $ve index: $vi" >>"$out/kinds.txt"
      t_open=$(echo "$vo" | median)
      t_board=$(echo "$vb" | median)
      t_end=$(echo "$ve" | median)
      t_vi=$(echo "$vi" | median)
      bench "viewer OpenLog to shown, $tag (s)" "$t_open" "qwdtool index (s)" "$t_vi" "<=0.8"
      bench "viewer to largest board ($rows rows), $tag (s)" "$t_board" "qwdtool index (s)" "$t_vi" "<=0.2"
      echo "BENCH|viewer ending, $tag (s)|$t_end|-|-|$t_end|<=0.1"
      echo "BENCH|viewer peak bytes/article, $tag|$(per_article "$openk" "$basek" "$total")|-|-|$(per_article "$openk" "$basek" "$total")|$(memory_target 128 "$n")"
      echo "BENCH|viewer, board shown, peak bytes/article, $tag|$(per_article "$boardk" "$basek" "$total")|-|-|$(per_article "$boardk" "$basek" "$total")|$(memory_target 160 "$n")"
    fi
    if [ "$kind" = oneboard ]; then
      # qwdtool list of the one board as a tree and in log order (the same
      # setup with ChkTreeView off), each with the reading of the log taken
      # out: the time of its rows. The anchor is a list of the second
      # board, which has no articles (qwdtool index would also print the
      # whole model).
      flat="$work/flat"
      rm -rf "$flat"
      mkdir -p "$flat"
      find "$s" -maxdepth 1 -type f -exec cp {} "$flat" \;
      sed -i 's/^ChkTreeView=.*/ChkTreeView=True/' "$s/QWD.INI"
      sed -i 's/^ChkTreeView=.*/ChkTreeView=False/' "$flat/QWD.INI"
      read -r t_li t_lt t_ll < <(alternate3 "'$tool' list '$view' 2 >'$out/list-none.out'" \
        "'$tool' list '$view' 1 >'$out/list-tree.out'" \
        "QWD_HOME='$flat' '$tool' list '$view' 1 >'$out/list-log.out'")
      echo "LIST $kind $n none $t_li tree $t_lt log $t_ll" >>"$out/kinds.txt"
      bench "qwdtool list rows, tree, $tag (s, reading taken out)" \
        "$(awk -v a="$t_lt" -v b="$t_li" 'BEGIN { printf "%.4f", a - b }')" \
        "the same in log order (s)" "$(awk -v a="$t_ll" -v b="$t_li" 'BEGIN { printf "%.4f", a - b }')" "<=1.5"
      rm -rf "$flat"
    fi
    # The real program under Xvfb: from OK to the exit question until it has ended.
    if [ "$kind" = unique ] && [ -x "$qwd" ] && command -v xvfb-run >/dev/null &&
      command -v xdotool >/dev/null; then
      wait_s=$(awk -v n="$n" 'BEGIN { printf "%.0f", 3 + n / 80000 }')
      OPEN_WAIT=$wait_s bash "$root/bench/bench_viewer_exit.sh" "$qwd" "$s" "$runs" \
        >"$work/exit.txt" 2>>"$work/stderr" || true
      t_exit=$(awk '$1 == "median" { print $2 }' "$work/exit.txt")
      [ -n "$t_exit" ] && echo "BENCH|qwd ended after OK, $tag (s)|$t_exit|-|-|$t_exit|<=0.1"
    fi
    rm -rf "$s"
  done
  # One board of n articles, rows in tree order against log order.
  for kind in sample unique; do
    flag=""
    [ "$kind" = unique ] && flag="--unique"
    "$tree" "$n" $flag >"$work/tree.txt" || true
    grep -h '^BENCH|' "$work/tree.txt" || true
    grep -h '^TREE ' "$work/tree.txt" >>"$out/kinds.txt" || true
  done
done

# Growth of the tree rows from the fewest to the most articles.
first="${sizes[0]}"
last="${sizes[${#sizes[@]} - 1]}"
if [ "$first" != "$last" ]; then
  for kind in sample unique; do
    a=$(awk -v k="$kind" -v n="$first" '$1 == "TREE" && $2 == k && $3 == n { print $4 }' "$out/kinds.txt" | tail -1)
    b=$(awk -v k="$kind" -v n="$last" '$1 == "TREE" && $2 == k && $3 == n { print $4 }' "$out/kinds.txt" | tail -1)
    [ -n "$a" ] && [ -n "$b" ] &&
      bench "tree rows at $last, $kind (s)" "$b" "tree rows at $first (s)" "$a" "<=11"
  done
fi
