#!/usr/bin/env bash
# Spin systems built right by xpassign-prepare on simulated lists of several proteins and noise
# levels, and on the shipped ubiquitin lists.
# Usage: bash dev/simulate/measure_records.sh [PREPARE] (default build/release/bin/xpassign-prepare)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
prepare="${1:-$root/build/release/bin/xpassign-prepare}"
bmrb="${BMRB:-/work/shared/data/bmrb}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sim="$root/dev/simulate/simulate.py"
score="$root/dev/simulate/score_records.py"
one() {  # name, lists folder, key
  local name="$1" lists="$2" key="$3" args=(--sequence "$2/seq.fasta")
  for l in "$lists"/sparky/*.list; do args+=(--peaks "$(basename "$l" .list)=$l"); done
  if "$prepare" --out "$work/$name.out" "${args[@]}" >/dev/null 2>"$work/$name.err"; then
    python3 "$score" "$work/$name.out" "$key" --name "$name"
  else
    echo "$name: prepare failed: $(cat "$work/$name.err")"
  fi
}
ship="${SHIPPED:-/work/shared/examples/peaklists/ubiquitin}"
one shipped-ubiquitin "$ship" "$ship/key.tsv"
cases=(
  "clean|"
  "noise2|--noise 2 --missing 0.12 --extra 0.10"
  "crowded|--noise 1.5 --missing 0.12 --extra 0.15 --nh2 --offset 1 --ridge 0.1"
  "copied|--copied 0.8 --missing 0.08 --extra 0.08"
  "noCB|--experiments hsqc,hnca,hncoca"
)
for star in "$bmrb"/*.str; do
  protein="$(basename "$star" .str)"
  for c in "${cases[@]}"; do
    label="${c%%|*}" opts="${c#*|}"
    dir="$work/$protein-$label"
    # shellcheck disable=SC2086
    python3 "$sim" "$star" "$dir" --seed 7 $opts
    one "$protein-$label" "$dir" "$dir/key.tsv"
  done
done
