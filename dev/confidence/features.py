#!/usr/bin/env python3
"""Per-residue features of a consensus against the truth of a simulated case, for calibrating the
consensus confidence.

Usage: features.py CASE_DIR...   (each made by case.sh: sim/key.tsv, prep/, consensus.csv)
Prints one tab-separated row per residue that the consensus gives a record: case, residue,
right (0/1), agree, nlink, nbad, worst, nalt, confidence, strong (the last two as the
consensus wrote them).
"""
import csv
import glob
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench", "accuracy"))
import scoring  # noqa: E402


def true_records(prep, key_path):
    """(set, record) -> the residue most of its peaks belong to, and the number of sets."""
    p = scoring.Prepared(prep, key_path)
    return p.true_residue, p.nsets


def main():
    print("case\tresidue\tright\tagree\tnlink\tnbad\tworst\tnalt\tstretch\tmargin\tconfidence\tstrong")
    for case in sys.argv[1:]:
        prep = os.path.join(case, "prep")
        owner, nsets = true_records(prep, os.path.join(case, "sim", "key.tsv"))
        with open(os.path.join(case, "consensus.csv")) as f:
            rows = list(csv.DictReader(f))
        for row in rows:
            residue = int(row["residue"])
            recs = [int(row["peak%d" % s]) for s in range(1, nsets + 1)]
            if all(r == 0 for r in recs):
                continue
            right = all(r == 0 or owner.get((s + 1, r)) == residue for s, r in enumerate(recs))
            print("\t".join(str(x) for x in [
                os.path.basename(case), residue, int(right), row.get("agree", row["confidence"]),
                row.get("links", ""), row.get("bad", ""), row.get("worst", ""),
                row.get("alternatives", ""), row.get("stretch", ""), row.get("margin", ""), row["confidence"], row.get("strong", "")]))


if __name__ == "__main__":
    main()
