# Timing helpers shared by the benchmark scripts (sourced).

# wall_of COMMAND-LINE: the wall-clock seconds of one run. The clock is the
# shell's own and the line runs in a forked subshell rather than a new
# shell, so a run of some milliseconds is not swamped by starting programs
# around it (a shell and two clock programs took 5-10 ms, the same for the
# program and its anchor, and pushed their ratio towards 1).
wall_of() {
  local t0 t1
  t0=$EPOCHREALTIME
  (eval "$1") >/dev/null 2>&1 || true
  t1=$EPOCHREALTIME
  # (the shell writes its clock with the locale's decimal mark)
  awk -v a="${t0/,/.}" -v b="${t1/,/.}" 'BEGIN{printf "%.4f", b - a}'
}

# best_of RUNS COMMAND-LINE: the best wall-clock seconds of RUNS runs.
best_of() {
  local n=$1 best="" t
  for _ in $(seq "$n"); do
    t=$(wall_of "$2")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a<b)}'; then best="$t"; fi
  done
  echo "$best"
}
