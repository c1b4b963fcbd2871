#!/usr/bin/env bash
# How much of a result file agrees with the example's true assignment (key.txt).
# Usage: bash examples/score-against-key.sh key.txt rslt_001.txt [more result files]
# Counts the true crosspeaks (not noise) that sit on their own residue; the sign of a conflict
# mark does not matter.
set -euo pipefail
key="$1"
shift
nspec="$(sed -n 's/^# nres [0-9]* nspec \([0-9]*\).*/\1/p' "$key")"
nshift="$(sed -n 's/^# nres [0-9]* nspec [0-9]* nshift \([0-9]*\).*/\1/p' "$key")"
for result in "$@"; do
  awk -v name="$result" -v nspec="$nspec" -v width="$((4 + 8 * nshift))" '
    FNR == NR { if ($0 !~ /^#/ && $3 > 0) truth[$1 " " $3] = $2; next }
    {
      sub(/\r$/, "")
      if (substr($0, 2, 1) == "Z") next
      residue = substr($0, 3, 4) + 0
      for (s = 1; s <= nspec; s++) {
        if (!((s " " residue) in truth)) continue
        peak = substr($0, 7 + (s - 1) * width, 4) + 0
        if (peak < 0) peak = -peak
        total++
        correct += peak == truth[s " " residue]
      }
    }
    END { printf "%s: %d of %d true crosspeaks on their residue (%.1f%%)\n", name, correct, total, total ? 100 * correct / total : 0 }
  ' "$key" "$result"
done
