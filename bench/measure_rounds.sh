#!/usr/bin/env bash
# Do rounds help? Runs ensembles with and without rounds on the ubiquitin example and on the hard
# case, and scores every round against the true assignment (bench/score_ensemble.py).
# Usage: bash bench/measure_rounds.sh [quick|hard|all|long]    (JOBS=6 by default; results in build/rounds)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ensemble="${BUILD:-$root/build/release}/bin/xpassign-ensemble"
work="$root/build/rounds"
jobs="${JOBS:-6}"
mkdir -p "$work"

# measure NAME CASE_DIR "STEPS ATTEMPTS" RUNS_PER_PROGRAM_RUN ENSEMBLE_RUNS ROUNDS
measure() {
  local name="$1" case_dir="$2" steps="$3" nrun="$4" runs="$5" rounds="$6"
  local dir="$work/$name"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$case_dir"/*.txt "$dir"/
  # The answers with other steps and runs: the line after the weights, and the line after it.
  awk -v steps="$steps" -v nrun="$nrun" '
    /^[0-9]+ [0-9]+$/ && !done { print steps; getline; print nrun; done = 1; next } { print }
  ' "$case_dir/answers.txt" > "$dir/answers.txt"
  (cd "$dir" && "$ensemble" --runs "$runs" --jobs "$jobs" --seed 1 --rounds "$rounds" \
     --out ensemble answers.txt > /dev/null 2>&1)
  echo "$name: $steps attempts, $runs program runs of $nrun runs, $rounds rounds"
  python3 "$root/bench/score_ensemble.py" "$dir/ensemble" "$case_dir/key.txt"
  echo
}

what="${1:-all}"
if [ "$what" = quick ] || [ "$what" = all ]; then
  measure ubq-short "$root/examples/ubiquitin" "200 4000" 5 8 4
  measure ubq-short-x4 "$root/examples/ubiquitin" "200 16000" 5 8 1
  measure ubq-full "$root/examples/ubiquitin" "1000 40000" 1 10 3
  measure ubq-full-x3 "$root/examples/ubiquitin" "1000 120000" 1 10 1
fi
if [ "$what" = hard ] || [ "$what" = all ]; then
  measure hard "$root/bench/hard_case" "1000 40000" 1 20 4
  measure hard-x4 "$root/bench/hard_case" "1000 160000" 1 20 1
fi
if [ "$what" = long ]; then
  measure hard-long "$root/bench/hard_case" "1000 300000" 1 10 2
  measure hard-long-x2 "$root/bench/hard_case" "1000 600000" 1 10 1
fi
