#!/usr/bin/env bash
# One simulated case through the default pipeline: simulate.py, xpassign-prepare,
# xpassign-ensemble (10 runs, refined, their consensus).
# Usage: case.sh BIN OUT NAME SHIFTS.str [simulate.py options...]
# Leaves OUT/NAME/{sim,prep,prep/ensemble,consensus.csv,time.txt}.
set -euo pipefail
bin="$1"; out="$2"; name="$3"; star="$4"; shift 4
root="$(cd "$(dirname "$0")/../.." && pwd)"
dir="$out/$name"
rm -rf "$dir"; mkdir -p "$dir"
python3 "$root/dev/simulate/simulate.py" "$star" "$dir/sim" "$@" >/dev/null
inputs=(--sequence "$dir/sim/seq.fasta")
for list in "$dir"/sim/sparky/*.list; do inputs+=(--peaks "$(basename "$list" .list)=$list"); done
"$bin/xpassign-prepare" --out "$dir/prep" "${inputs[@]}" >/dev/null
cd "$dir/prep"
start=$(date +%s.%N)
# One search a program run, RUNS program runs (the answers' own run count is 10).
lines=$(wc -l < answers.txt)
# WEIGHT2="0.75 5" replaces the second weight pair, ATTEMPTS_X=3 multiplies the attempts.
awk -v n="$lines" -v w2="${WEIGHT2:-}" -v x="${ATTEMPTS_X:-1}" '
  NR == n - 2 { print 1; next }
  NR == n - 3 { print $1, $2 * x; next }
  NR == n - 6 && w2 != "" { print w2; next }
  { print }' answers.txt > answers-one.txt
"$bin/xpassign-ensemble" --runs "${RUNS:-10}" --jobs "${JOBS:-8}" answers-one.txt >/dev/null
end=$(date +%s.%N)
echo "$name $(echo "$end - $start" | bc)" > "$dir/time.txt"
cp ensemble/consensus.csv "$dir/consensus.csv"  # of the refined runs when the refinement ran
