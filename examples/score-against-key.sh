#!/usr/bin/env bash
# How many residues a result file assigns correctly, judged against the example's true assignment.
# Usage: bash examples/score-against-key.sh key.txt rslt_001.txt [more result files]
# A residue counts as correct when, in every data set, it holds the crosspeak the key gives it
# (or none when the key gives it none); the sign of a conflict mark does not matter.
set -euo pipefail
key="$1"
shift
for result in "$@"; do
  awk -v name="$result" '
    FNR == NR { if ($0 !~ /^#/ && $3 > 0) truth[$1 " " $3] = $2; next }
    {
      sub(/\r$/, "")
      if (substr($0, 2, 1) == "Z") next
      residue = substr($0, 3, 4) + 0
      n++
      ok = 1
      for (s = 1; s <= nspec; s++) {
        peak = substr($0, 7 + (s - 1) * width, 4) + 0
        if (peak < 0) peak = -peak
        want = ((s " " residue) in truth) ? truth[s " " residue] : 0
        if (peak != want) ok = 0
      }
      correct += ok
    }
    FNR == 1 && NR != FNR { }
    END { printf "%s: %d of %d residues correct (%.1f%%)\n", name, correct, n, n ? 100 * correct / n : 0 }
  ' nspec="$(sed -n 's/^# nres [0-9]* nspec \([0-9]*\).*/\1/p' "$key")" \
    width="$(sed -n 's/^# nres [0-9]* nspec [0-9]* nshift \([0-9]*\).*/\1/p' "$key" | awk '{print 4 + 8 * $1}')" \
    "$key" "$result"
done
