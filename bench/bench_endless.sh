#!/usr/bin/env bash
# One endless line: logs of 256, 512 and 1024 MiB without a single line end
# are indexed (`qwdtool index`), shown, listed and searched by title, each
# against the cut of the same file (`qwdtool cut`) and `wc -l` as anchors;
# then how the index time grows with the size (1.0 is linear). Needs about
# 2 GB of disk in TMPDIR. Not part of CI.
#
#   bench/bench_endless.sh [QWDTOOL] [SIZES_MIB...]
#
# Prints a table, then BENCH lines for bench/run_all.sh:
#   BENCH|figure|value|anchor|anchor value|ratio|target
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${1:-$root/build/qwdtool}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(256 512 1024)
[ -x "$tool" ] || { echo "qwdtool not found at $tool (build it, or pass its path)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/qwd-bench-endless.XXXXXX")"
trap 'rm -rf "$work"' EXIT

. "$root/bench/timing.sh"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.001; printf "%.2f", a / b }'; }

"$tool" sample "$work/s" --articles 10 >/dev/null
export QWD_HOME="$work/s"

printf '%-8s %9s %9s %9s %9s %9s %9s\n' MiB index show list title cut "wc -l"
declare -A t_index t_cut
for mib in "${sizes[@]}"; do
  log="$work/e$mib.log"
  head -c $((mib << 20)) /dev/zero | tr '\0' 'a' >"$log"
  ti=$(best_of 2 "'$tool' index '$log'")
  ts=$(best_of 2 "'$tool' show '$log' 1")
  tl=$(best_of 2 "'$tool' list '$log' 0")
  tt=$(best_of 2 "'$tool' search '$log' abc --title")
  # The cut writes a view log: the same one each run.
  tc=$(best_of 2 "rm -f '$work'/s/cut/*.LOG; '$tool' cut '$log'")
  tw=$(best_of 2 "wc -l '$log'")
  printf '%-8s %9s %9s %9s %9s %9s %9s\n' "$mib" "$ti" "$ts" "$tl" "$tt" "$tc" "$tw"
  t_index[$mib]=$ti
  t_cut[$mib]=$tc
  echo "BENCH|endless line of $mib MiB: qwdtool index (s)|$ti|qwdtool cut, same file (s)|$tc|$(ratio "$ti" "$tc")|<=3"
  echo "BENCH|endless line of $mib MiB: qwdtool show (s)|$ts|qwdtool cut, same file (s)|$tc|$(ratio "$ts" "$tc")|<=6"
  echo "BENCH|endless line of $mib MiB: search --title (s)|$tt|qwdtool cut, same file (s)|$tc|$(ratio "$tt" "$tc")|<=3"
  rm -f "$log"
done

# Seconds per MiB at the largest size against the smallest: 1.0 is linear, a
# scan that reads to the end of the file for every piece gives the size ratio.
first=${sizes[0]}
last=${sizes[${#sizes[@]}-1]}
if [ "$first" != "$last" ]; then
  growth=$(awk -v a="${t_index[$last]}" -v b="${t_index[$first]}" -v m="$last" -v n="$first" \
    'BEGIN { if (b <= 0) b = 0.001; printf "%.2f", (a / m) / (b / n) }')
  echo "index time per MiB, $last MiB against $first MiB: $growth (1.0 = linear)"
  echo "BENCH|endless line: index s/MiB at $last MiB|${t_index[$last]}|the same at $first MiB|${t_index[$first]}|$growth|<=1.5"
fi
