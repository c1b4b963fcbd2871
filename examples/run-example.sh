#!/usr/bin/env bash
# Runs the ubiquitin example: five independent runs, each scored against the true assignment, and
# the consensus of the runs.
# Usage: bash run-example.sh [ANSWERS [FOLDER]]   (from any directory)
#   ANSWERS  the dialogue's answers (default: the example's own answers.txt)
#   FOLDER   where the run's files go (default: build/example in a source tree, where the
#            programs are built first with the release preset; ./xpassign-example for the
#            installed example, which uses the installed programs)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
data="$here/ubiquitin"
answers="$(cd "$(dirname "${1:-$data/answers.txt}")" && pwd)/$(basename "${1:-answers.txt}")"

if [ -f "$here/../CMakePresets.json" ]; then
  root="$(cd "$here/.." && pwd)"
  run="${2:-$root/build/example}"
  [ -n "${2:-}" ] || rm -rf "$run"  # the build tree's own folder
  export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target xpassign xpassign-consensus)
  xpassign="$root/build/release/bin/xpassign"
  consensus="$root/build/release/bin/xpassign-consensus"
else
  # Installed: the programs beside share/xpassign/examples, or else on the PATH.
  run="${2:-$PWD/xpassign-example}"
  bin="$here/../../../bin"
  xpassign="$bin/xpassign"
  consensus="$bin/xpassign-consensus"
  [ -x "$xpassign" ] || xpassign="$(command -v xpassign)"
  [ -x "$consensus" ] || consensus="$(command -v xpassign-consensus)"
fi

# A folder of the user's is cleared only when an earlier run of this script made it.
mkdir -p "$run"
run="$(cd "$run" && pwd)"
if [ -f "$run/.xpassign-example" ]; then
  find "$run" -mindepth 1 -delete
elif [ -n "$(ls -A "$run")" ]; then
  echo "run-example.sh: $run is not empty and was not made by this script; give another folder" >&2
  exit 2
fi
touch "$run/.xpassign-example"
cp "$data"/{seq.txt,peaks1.txt,peaks2.txt,conn.txt} "$run"/
cd "$run"
"$xpassign" < "$answers" > screen.txt
echo "results in $run: rslt_001.txt .. rslt_005.txt, misc.txt, screen.txt"
for result in rslt_00[1-5].txt; do
  bash "$here/score-against-key.sh" "$data/key.txt" "$result"
done
"$consensus" --svg consensus.svg rslt_00[1-5].txt > consensus.txt
tail -n 3 consensus.txt
echo "consensus of the runs: $run/consensus.txt and $run/consensus.svg"
