#!/usr/bin/env bash
# Scores the shift list of an exported NEF file against the true shifts of the peak-list example:
#
#   examples/peaklists/score-export.sh OUT/assigned.nef [examples/peaklists/ubiquitin/truth_shifts.tsv]
#
# A shift is right within 0.03 ppm for H and 0.2 ppm for C and N of the true shift of its residue
# and atom. Prints, for the backbone atoms H, N, CA, CB and C: how many true shifts the list has
# right (of all, and of those some peak shows), and how many of the list's shifts are right.
set -euo pipefail
nef="$1"
truth="${2:-$(cd "$(dirname "$0")" && pwd)/ubiquitin/truth_shifts.tsv}"
awk -F'\t' -v OFS='\t' '
  FNR == NR {
    if ($0 ~ /^#/ || $1 == "residue") next
    if ($3 != "H" && $3 != "N" && $3 != "CA" && $3 != "CB" && $3 != "C") next
    key = $1 " " $3; true_shift[key] = $4; seen[key] = ($5 > 0)
    ntrue++; nseen += ($5 > 0)
    next
  }
  /^ *_nef_chemical_shift\./ { in_loop = 1; columns++; next }
  in_loop && /^ *stop_/ { in_loop = 0; next }
  in_loop && NF == columns {
    split($0, f, " ")
    atom = f[4]
    if (atom != "H" && atom != "N" && atom != "CA" && atom != "CB" && atom != "C") next
    key = f[2] " " atom; nlisted++
    if (!(key in true_shift)) next
    tol = (atom == "H") ? 0.03 : 0.2
    d = f[5] - true_shift[key]; if (d < 0) d = -d
    if (d <= tol) { right++; found[key] = 1 }
  }
  END {
    for (k in found) { nfound++; if (seen[k]) nfound_seen++ }
    printf "true backbone shifts in the list and right: %d of %d (%.1f%%); of the %d that peaks show: %d (%.1f%%)\n", \
      nfound, ntrue, 100 * nfound / ntrue, nseen, nfound_seen, 100 * nfound_seen / nseen
    printf "shifts of the list that are right: %d of %d (%.1f%%)\n", right, nlisted, nlisted ? 100 * right / nlisted : 0
  }' FS='\t' "$truth" FS=' ' "$nef"
