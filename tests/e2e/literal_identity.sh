#!/usr/bin/env bash
# The program and the literal search (bench/literal_program) write the same bytes: the example and
# the hard case with short runs, and generated cases of 2 to 6 data sets with use limits 0 to 2.
# Usage: literal_identity.sh PROGRAM LITERAL SOURCE_DIR WORK_DIR
set -euo pipefail
program=$1 literal=$2 root=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
shorten() {  # copies case $1 to $2 with $3 steps and attempts and $4 runs
  cp -R "$1" "$2"
  awk -v steps="$3" -v nrun="$4" '
    /^[0-9]+ [0-9]+$/ && !done { print steps; getline; print nrun; done = 1; next } { print }
  ' "$1/answers.txt" > "$2/answers.txt"
}
shorten "$root/examples/ubiquitin" "$work/example" "20 400" 2
shorten "$root/bench/hard_case" "$work/hard" "5 2000" 1
cases=("$work/example" "$work/hard")
for spec in "3 2 1" "40 3 2" "25 6 3" "60 4 1"; do
  read -r nres nsets seed <<< "$spec"
  python3 "$root/bench/make_load_case.py" "$work/load-$nres-$nsets" --residues "$nres" \
    --sets "$nsets" --seed "$seed" --steps 8 --runs 2 --limits
  cases+=("$work/load-$nres-$nsets")
done
sh "$root/bench/compare_outputs.sh" "$program" "$literal" "${cases[@]}"
