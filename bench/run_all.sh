#!/usr/bin/env bash
# Every benchmark in one run, and one table: each figure, its anchor, the
# ratio, the target and whether it is met. Builds what it needs first (a
# Release build in build-bench with the benchmark programs).
#
#   bench/run_all.sh [--large]
#
# --large also runs bench/bench_large.sh (logs of 250,000 and 1,000,000
# articles; minutes, and about 4 GB of disk) and adds its memory rows,
# bench/bench_endless.sh (logs that are one endless line, up to 1 GiB), and
# searches an archive of 1,000,000 articles instead of 200,000.
# The log model's figures on both kinds of log (the sample and logs whose
# header lines never repeat, bench/bench_kinds.sh) are taken at the sizes in
# QWD_BENCH_SIZES (default "100000 1000000"; minutes, about 3 GB of disk per
# million articles), and qwdtool list of one board of several shapes as a tree
# against log order (bench/bench_list.sh); their outputs stay in
# BUILD/bench-results.
# Exit status 0 when every target is met, 1 when one is missed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QWD_BENCH_BUILD_DIR:-$root/build-bench}"
large=0
for a in "$@"; do
  case "$a" in
    --large) large=1 ;;
    *) echo "usage: bench/run_all.sh [--large]" >&2; exit 2 ;;
  esac
done

generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
echo "building in $build ..." >&2
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DQWD_BUILD_BENCH=ON \
  -DQWD_BUILD_TESTS=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }
rm -f "$build.configure.log"
cmake --build "$build" --target qwdtool bench_tree bench_fold make_unique_log -j "$(nproc)" >/dev/null
viewer_built=0
if grep -q '^QWD_BUILD_UI:BOOL=ON' "$build/CMakeCache.txt" &&
  cmake --build "$build" --target qwd bench_viewer_open bench_viewer_large bench_search_window -j "$(nproc)" >/dev/null 2>&1; then
  viewer_built=1
fi

out="$(mktemp -d "${TMPDIR:-/tmp}/qwd-bench-all.XXXXXX")"
trap 'rm -rf "$out"' EXIT

# Each benchmark prints BENCH|figure|value|anchor|anchor value|ratio|target;
# a benchmark that prints none gets a row saying so.
echo "log benchmark ..." >&2
bash "$root/bench/bench_log.sh" "$build/qwdtool" >"$out/log.txt" 2>"$out/log.err" || true
echo "search benchmark ..." >&2
search_args=()
if [ "$large" = 1 ]; then search_args=(--large); fi
bash "$root/bench/bench_search.sh" "$build/qwdtool" "${search_args[@]}" >"$out/search.txt" 2>"$out/search.err" || true
grep -h '^INFO' "$out/search.err" >&2 || true
echo "tree benchmark ..." >&2
"$build/bench/bench_tree" >"$out/tree.txt" 2>"$out/tree.err" || true
echo "fold benchmark ..." >&2
"$build/bench/bench_fold" >"$out/fold.txt" 2>"$out/fold.err" || true

# The viewer benchmark prints its figures as text; its rows are read here.
viewer_script="$root/bench/bench_viewer.sh"
if [ "$viewer_built" = 1 ] && [ -f "$viewer_script" ]; then
  echo "viewer benchmark ..." >&2
  bash "$viewer_script" "$build" >"$out/viewer.txt" 2>"$out/viewer.err" || true
  awk '
    /^qwdtool index/ { index_s = $3 }
    /^viewer OpenLog to shown/ { open_s = $5 }
    END {
      if (index_s != "" && open_s != "")
        printf "BENCH|viewer: OpenLog to list and article shown (s)|%s|qwdtool index, same file (s)|%s|%.2f|<=1.5\n",
          open_s, index_s, open_s / (index_s > 0 ? index_s : 0.001)
    }' "$out/viewer.txt" >"$out/viewer.bench"
  echo "search window benchmark ..." >&2
  bash "$root/bench/bench_search_window.sh" "$build" "${search_args[@]}" >>"$out/viewer.bench" 2>"$out/window.err" || true
fi

echo "both kinds of log (minutes) ..." >&2
results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"
read -r -a sizes <<<"${QWD_BENCH_SIZES:-100000 1000000}"
bash "$root/bench/bench_kinds.sh" "$build" "$results" "${sizes[@]}" >"$out/kinds.txt" 2>"$out/kinds.err" || true
cp "$out/kinds.txt" "$results/bench.txt"

echo "tree lists of boards of several shapes (minutes) ..." >&2
bash "$root/bench/bench_list.sh" "$build" "$results" >"$out/list.txt" 2>"$out/list.err" || true

if [ "$large" = 1 ]; then
  echo "large logs (minutes) ..." >&2
  bash "$root/bench/bench_large.sh" "$build" >"$out/large.txt" 2>"$out/large.err" || true
  # Memory per article at 1,000,000 against 250,000 articles.
  awk -F' ' '/^LARGEPROP (index|viewer) / {
      printf "BENCH|%s bytes/article, 1,000,000 articles|%s|the same at 250,000 articles|%s|%s|0.75-1.33\n", $2, $4, $3, $5
    }' "$out/large.txt" >"$out/large.bench"  echo "endless lines (a minute) ..." >&2
  bash "$root/bench/bench_endless.sh" "$build/qwdtool" >"$out/endless.txt" 2>"$out/endless.err" || true
fi

expect() {  # file figure: a row for a benchmark that gave no figure
  if ! grep -q '^BENCH|' "$1" 2>/dev/null; then
    echo "BENCH|$2|-|-|-|-|-"
  fi
}
{
  grep -h '^BENCH|' "$out/log.txt" || true
  expect "$out/log.txt" "log benchmark (failed: see bench/bench_log.sh)"
  grep -h '^BENCH|' "$out/search.txt" || true
  expect "$out/search.txt" "search benchmark (failed: see bench/bench_search.sh)"
  grep -h '^BENCH|' "$out/tree.txt" || true
  expect "$out/tree.txt" "tree benchmark (failed: see bench_tree)"
  grep -h '^BENCH|' "$out/fold.txt" || true
  expect "$out/fold.txt" "fold benchmark (failed: see bench_fold)"
  if [ -f "$out/viewer.bench" ]; then
    grep -h '^BENCH|' "$out/viewer.bench" || true
    expect "$out/viewer.bench" "viewer benchmark (failed: see bench/bench_viewer.sh)"
  else
    echo "BENCH|viewer benchmark (not available: no Qt build or no bench/bench_viewer.sh)|-|-|-|-|-"
  fi
  grep -h '^BENCH|' "$out/kinds.txt" || true
  expect "$out/kinds.txt" "both kinds of log (failed: see bench/bench_kinds.sh)"
  grep -h '^BENCH|' "$out/list.txt" || true
  expect "$out/list.txt" "tree lists of several shapes (failed: see bench/bench_list.sh)"
  if [ "$large" = 1 ]; then
    grep -h '^BENCH|' "$out/large.bench" || true
    expect "$out/large.bench" "large logs (failed: see bench/bench_large.sh)"
    grep -h '^BENCH|' "$out/endless.txt" || true
    expect "$out/endless.txt" "endless lines (failed: see bench/bench_endless.sh)"
  fi
} >"$out/all.bench"

# The table; "met" compares the ratio with the target (<=X, <X or A-B).
echo
awk -F'|' '
  function met(r, t,   lo, hi) {
    if (r == "-" || t == "-") return "n/a"
    if (t ~ /^<=/) return (r + 0 <= substr(t, 3) + 0) ? "yes" : "NO"
    if (t ~ /^</) return (r + 0 < substr(t, 2) + 0) ? "yes" : "NO"
    if (split(t, lim, "-") == 2) return (r + 0 >= lim[1] && r + 0 <= lim[2]) ? "yes" : "NO"
    return "n/a"
  }
  BEGIN {
    printf "%-62s %10s  %-38s %10s %7s %10s %4s\n", "figure", "value", "anchor", "anchor", "ratio", "target", "met"
  }
  {
    m = met($6, $7)
    if (m != "yes") failed = 1
    printf "%-62s %10s  %-38s %10s %7s %10s %4s\n", $2, $3, $4, $5, $6, $7, m
  }
  END { exit failed }
' "$out/all.bench"
