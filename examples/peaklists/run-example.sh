#!/usr/bin/env bash
# From the ubiquitin peak lists to assigned residues: xpassign-prepare, xpassign, xpassign-consensus,
# then the consensus scored against the truth of the simulated lists.
# Usage: bash examples/peaklists/run-example.sh [nef|star|sparky]   (default nef; from any directory)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
format="${1:-nef}"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
(cd "$root" && cmake --preset release >/dev/null &&
  cmake --build --preset release --target xpassign xpassign-consensus xpassign-prepare)
bin="$root/build/release/bin"
data="$root/examples/peaklists/ubiquitin"
run="$root/build/peaklists-$format"
rm -rf "$run"
case "$format" in
  nef) inputs=(--nef "$data/peaks.nef") ;;
  star) inputs=(--star "$data/peaks.str") ;;
  sparky)
    inputs=(--sequence "$data/seq.fasta")
    for list in "$data"/sparky/*.list; do
      inputs+=(--peaks "$(basename "$list" .list)=$list")
    done ;;
  *) echo "usage: $0 [nef|star|sparky]" >&2; exit 2 ;;
esac
"$bin/xpassign-prepare" --out "$run" "${inputs[@]}"
cd "$run"
"$bin/xpassign" < answers.txt > screen.txt
"$bin/xpassign-consensus" --svg consensus.svg rslt_*.txt > consensus.txt
"$bin/xpassign-consensus" --csv rslt_*.txt > consensus.csv
tail -n 2 consensus.txt
python3 "$root/examples/peaklists/score.py" . "$data/key.tsv" consensus.csv
echo "results in $run: rslt_*.txt, consensus.txt, consensus.svg, mapping.tsv, report.txt"
