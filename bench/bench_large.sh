#!/usr/bin/env bash
# Large logs: raw logs of 250,000 and 1,000,000 articles (about 1 KB each) are
# cut (`qwdtool cut`), indexed (`qwdtool index`) and given to the viewer
# offscreen as a user starts it (bench_viewer_large: cut, open, first list and
# article shown). For each: wall time, peak memory and peak memory per article
# above the program's own start-up size; then whether memory keeps in
# proportion to the article count, and how long the viewer went without a
# progress report. Needs about 4 GB of disk in TMPDIR. Not part of CI.
#
#   bench/bench_large.sh [BUILD_DIR] [ARTICLES...]    (default 250000 1000000)
#
# Besides the table, prints machine-readable lines:
#   LARGE <command> <articles> <seconds> <peak KiB> <bytes per article>
#   LARGEPROP <command> <bytes/article at the fewest> <at the most> <ratio> <yes|no>
#   LARGEGAP <articles> <progress reports> <longest gap s> <from> <to>
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(250000 1000000)
tool="$build/qwdtool"
viewer="$(find "$build" -name bench_viewer_large -type f -perm -u+x 2>/dev/null | head -1)"
[ -x "$tool" ] || { echo "qwdtool not found in $build (bench/run_all.sh builds it)" >&2; exit 1; }
[ -n "$viewer" ] || echo "bench_viewer_large not found in $build: the viewer is left out" >&2

work="$(mktemp -d "${TMPDIR:-/tmp}/qwd-bench-large.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# "seconds peak_kib" of a command, its output to a file.
measure() {
  local out="$1"
  shift
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$out" 2>"$work/stderr" ||
    { cat "$work/stderr" >&2; return 1; }
  cat "$work/time"
}

per_article() {  # peak_kib base_kib articles
  awk -v p="$1" -v b="$2" -v n="$3" 'BEGIN { v = (p - b) * 1024 / n; if (v < 0) v = 0; printf "%.0f", v }'
}

# The program's own size: the same commands on a log of ten articles.
"$tool" sample "$work/tiny" --articles 10 >/dev/null
export QWD_HOME="$work/tiny"
read -r _ base_cut < <(measure /dev/null "$tool" cut "$work/tiny/log/RAW.LOG")
read -r _ base_index < <(measure "$work/index.txt" "$tool" index "$work/tiny/log/VIEW.LOG")

declare -A per peak
printf '%-10s %10s %10s %12s %14s\n' command articles "wall s" "peak KiB" "bytes/article"
for n in "${counts[@]}"; do
  echo "making a sample of $n articles ..." >&2
  s="$work/s$n"
  "$tool" sample "$s" --articles "$n" >/dev/null
  export QWD_HOME="$s"
  raw="$s/log/RAW.LOG"
  echo "raw log: $(( $(stat -c %s "$raw") / 1048576 )) MiB" >&2

  read -r t m < <(measure /dev/null "$tool" cut "$raw")
  per[cut,$n]=$(per_article "$m" "$base_cut" "$n")
  peak[cut,$n]=$m
  printf '%-10s %10s %10s %12s %14s\n' "cut" "$n" "$t" "$m" "${per[cut,$n]}"
  echo "LARGE cut $n $t $m ${per[cut,$n]}"

  read -r t m < <(measure "$work/index.txt" "$tool" index "$s/log/VIEW.LOG")
  per[index,$n]=$(per_article "$m" "$base_index" "$n")
  printf '%-10s %10s %10s %12s %14s\n' "index" "$n" "$t" "$m" "${per[index,$n]}"
  echo "LARGE index $n $t $m ${per[index,$n]}"

  if [ -n "$viewer" ]; then
    # The viewer cuts the raw log again: start from empty cut files.
    rm -f "$s"/cut/*.LOG
    line=$(QT_QPA_PLATFORM=offscreen "$viewer" "$raw" 2>/dev/null)
    read -r vcut vopen vshown vtotal reports gap from to vbase vpeak _ <<<"$line"
    per[viewer,$n]=$(per_article "$vpeak" "$vbase" "$n")
    printf '%-10s %10s %10s %12s %14s   (cut %s s, open %s s, list and article shown %s s)\n' \
      "viewer" "$n" "$vtotal" "$vpeak" "${per[viewer,$n]}" "$vcut" "$vopen" "$vshown"
    echo "LARGE viewer $n $vtotal $vpeak ${per[viewer,$n]}"
    echo "LARGEGAP $n $reports $gap $from $to"
    printf '           viewer: %s progress reports; longest stretch without one %s s (%s to %s)\n' \
      "$reports" "$gap" "$from" "$to"
  fi
  rm -rf "$s"
done

# In proportion: the memory per article (above the start-up size) at the
# most articles is within a third of that at the fewest. Cutting holds no
# articles: its memory must simply not grow.
first="${counts[0]}"
last="${counts[${#counts[@]} - 1]}"
if [ "$first" != "$last" ]; then
  echo
  for c in cut index viewer; do
    [ -n "${per[$c,$first]:-}" ] || continue
    a="${per[$c,$first]}" b="${per[$c,$last]}"
    if [ "$c" = cut ]; then
      p1="${peak[cut,$first]}" p2="${peak[cut,$last]}"
      verdict=$(awk -v a="$p1" -v b="$p2" 'BEGIN { print (b <= a * 1.1 + 1024) ? "yes" : "no" }')
      printf '%-7s peak %s KiB at %s, %s KiB at %s articles; does not grow: %s\n' "$c" \
        "$p1" "$first" "$p2" "$last" "$verdict"
      echo "LARGEPROP $c $a $b - $verdict"
    else
      ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { if (a <= 0) a = 1; printf "%.2f", b / a }')
      verdict=$(awk -v r="$ratio" 'BEGIN { print (r >= 0.75 && r <= 1.33) ? "yes" : "no" }')
      printf '%-7s bytes/article: %s at %s, %s at %s articles (ratio %s); in proportion: %s\n' \
        "$c" "$a" "$first" "$b" "$last" "$ratio" "$verdict"
      echo "LARGEPROP $c $a $b $ratio $verdict"
    fi
  done
fi
