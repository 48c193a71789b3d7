# Timing helpers shared by the benchmark scripts (sourced).

# best_of RUNS COMMAND-LINE: the best wall-clock seconds of RUNS runs.
best_of() {
  local n=$1 best="" t0 t1 t
  for _ in $(seq "$n"); do
    t0=$(date +%s.%N)
    bash -c "$2" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.4f", b - a}')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a<b)}'; then best="$t"; fi
  done
  echo "$best"
}
