#!/usr/bin/env bash
# Builds the program and runs the ubiquitin example in build/example/ (outside the source tree).
# Usage: bash examples/run-example.sh [answers-file]   (default: the example's own answers.txt)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
answers="$(cd "$(dirname "${1:-$root/examples/ubiquitin/answers.txt}")" && pwd)/$(basename "${1:-answers.txt}")"
cmake --preset release >/dev/null
cmake --build --preset release --target xpassign xpassign-consensus
run="$root/build/example"
rm -rf "$run"
mkdir -p "$run"
cp "$root"/examples/ubiquitin/{seq.txt,peaks1.txt,peaks2.txt,conn.txt} "$run"/
cd "$run"
"$root/build/release/src/xpassign" < "$answers" > screen.txt
echo "results in $run: rslt_001.txt .. rslt_005.txt, misc.txt, screen.txt"
for result in rslt_00[1-5].txt; do
  bash "$root/examples/score-against-key.sh" "$root/examples/ubiquitin/key.txt" "$result"
done
"$root/build/release/tools/consensus/xpassign-consensus" --svg consensus.svg rslt_00[1-5].txt > consensus.txt
tail -n 3 consensus.txt
echo "consensus of the runs: $run/consensus.txt and $run/consensus.svg"
