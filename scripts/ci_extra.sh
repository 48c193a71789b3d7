#!/usr/bin/env bash
# The extra CI stages: (a) the core and widget tests in an AddressSanitizer +
# UndefinedBehaviorSanitizer build (build-asan), without the end-to-end label,
# and (b) a short run of every fuzz target (fuzz/run.sh).
#
#   scripts/ci_extra.sh [FUZZ_SECONDS]    (default 15 seconds per target)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-${QWD_FUZZ_SECONDS:-15}}"
cd "$root"
QWD_WITH_FUZZ=1 "$root/scripts/deps.sh"

echo "== sanitizer build (build-asan)"
start=$SECONDS
cmake --preset asan -DQWD_WARNINGS_AS_ERRORS="${QWD_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build --preset asan -j "$(nproc)" >/dev/null
echo "   built in $((SECONDS - start)) s"

echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer"
start=$SECONDS
export ASAN_OPTIONS="detect_leaks=1"
# The plain run already kills a thousand cuts; here a hundred look for memory faults.
export QWD_CUT_KILLS="${QWD_CUT_KILLS:-100}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
log="$root/build-asan/sanitizer-tests.log"
status=0
ctest --test-dir "$root/build-asan" -LE e2e -j "$(nproc)" --output-on-failure >"$log" 2>&1 || status=$?
# A report that did not change a test's result still counts.
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
  grep -E -A 12 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log" | head -n 80
  echo "sanitizer report in the tests: see $log" >&2
  exit 1
fi
if [ "$status" != 0 ]; then
  tail -n 60 "$log"
  echo "tests failed in the sanitizer build: see $log" >&2
  exit 1
fi
tail -n 3 "$log"
echo "   ran in $((SECONDS - start)) s"

echo "== fuzzing, $seconds s per target"
start=$SECONDS
"$root/fuzz/run.sh" "$seconds"
echo "   fuzzed in $((SECONDS - start)) s"
