#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target (or the ones named) for
# SECONDS each, several at a time. Exits non-zero when any target reports a
# crash, a leak, a timeout, running out of memory or a sanitizer report.
#
#   fuzz/run.sh SECONDS [TARGET...]
#
# Environment: QWD_FUZZ_JOBS (targets at a time, default nproc),
# QWD_FUZZ_RSS_MB (memory limit per target, default 2048).
# The starting inputs are rebuilt in build-fuzz/corpus/<target>; what a run
# finds grows build-fuzz/grown/<target> (kept between runs); crashing inputs
# land in build-fuzz/findings/<target>/; logs in build-fuzz/logs/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:?usage: fuzz/run.sh SECONDS [TARGET...]}"
shift
build="$root/build-fuzz"
jobs="${QWD_FUZZ_JOBS:-$(nproc)}"
rss="${QWD_FUZZ_RSS_MB:-2048}"

cd "$root"
mkdir -p "$build"
if ! { cmake --preset fuzz -DQWD_WARNINGS_AS_ERRORS="${QWD_WARNINGS_AS_ERRORS:-OFF}" && cmake --build --preset fuzz -j "$(nproc)"; } >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  echo "fuzz build failed: see $build/build.log" >&2
  exit 1
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do
    [ -x "$f" ] && [ -f "$f" ] && targets+=("$(basename "$f")")
  done
fi

"$root/fuzz/make_corpus.sh" "$build/qwdtool" "$build/corpus" >/dev/null
logs="$build/logs"
mkdir -p "$logs"
# The targets write their files for every input: a memory file system keeps
# them from waiting on the disk.
scratch="${QWD_FUZZ_TMP:-/dev/shm}"
[ -d "$scratch" ] && [ -w "$scratch" ] || scratch="${TMPDIR:-/tmp}"
tmp="$(mktemp -d "$scratch/qwdfuzz-run.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"

run_one() {
  local t="$1"
  mkdir -p "$build/grown/$t" "$build/findings/$t" "$tmp/$t"
  local rc=0
  TMPDIR="$tmp/$t" "$build/fuzz/$t" "$build/grown/$t" "$build/corpus/$t" \
    -max_total_time="$seconds" -rss_limit_mb="$rss" -timeout=10 -detect_leaks=1 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
    >"$logs/$t.log" 2>&1 || rc=$?
  echo "$rc" >"$logs/$t.rc"
  # CPU seconds (user + system) of the target, from the shell's child times.
  # (times runs in this shell, not in a pipeline, so that it sees the target.)
  times >"$logs/$t.times"
  tail -n 1 "$logs/$t.times" | awk '{
    split($1, u, /[ms]/); split($2, k, /[ms]/);
    printf "%d\n", u[1] * 60 + u[2] + k[1] * 60 + k[2] }' >"$logs/$t.cpu"
}

running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait

failed=0
printf '%-16s %8s %8s %12s %8s %s\n' target seconds cpu-s executions corpus findings
for t in "${targets[@]}"; do
  log="$logs/$t.log"
  rc="$(cat "$logs/$t.rc")"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  time_s="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)"
  corpus="$(find "$build/grown/$t" -type f | wc -l)"
  finding="none"
  if [ "$rc" != 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: ' "$log"; then
    finding="$(grep -m 1 -E 'ERROR: |runtime error:|SUMMARY: ' "$log" || echo "exit $rc")"
    failed=1
  fi
  cpu="$(cat "$logs/$t.cpu" 2>/dev/null || echo '?')"
  printf '%-16s %8s %8s %12s %8s %s\n' "$t" "${time_s:-?}" "$cpu" "${execs:-?}" "$corpus" "$finding"
done
if [ "$failed" != 0 ]; then
  echo "fuzzing found faults: see $logs and $build/findings" >&2
  exit 1
fi
