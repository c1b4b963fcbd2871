#!/usr/bin/env python3
"""How much of a prepared and run folder agrees with the truth of a simulated peak-list example.

Usage: score.py DIR KEY.tsv CONSENSUS.csv [MIN_FREQ]

DIR holds mapping.tsv and the result files rslt_*.txt; KEY.tsv gives for every peak (by
experiment and row) its true residue; CONSENSUS.csv is `xpassign-consensus --csv` over the runs.
A record's true residue is the amide residue most of its backbone peaks belong to. Prints, per
run and for the consensus, the residues whose true spin system sits on them, and how many of the
strong consensus assignments (freq >= MIN_FREQ, default 0.8) are right.
"""
import csv
import glob
import os
import sys
from collections import Counter, defaultdict


def read_tables(path):
    tables, rows = [], []
    for line in open(path):
        line = line.rstrip("\n")
        if not line:
            if rows:
                tables.append(rows)
            rows = []
            continue
        rows.append(line.split("\t"))
    if rows:
        tables.append(rows)
    return [[dict(zip(t[0], r)) for r in t[1:]] for t in tables]


def key_rows(path):
    """The rows of KEY.tsv as dicts of its header's columns ("#" lines are comments)."""
    header = None
    for line in open(path):
        if line.startswith("#"):
            continue
        fields = line.rstrip("\n").split("\t")
        if header is None:
            header = fields
            continue
        yield dict(zip(header, fields))


def read_result(path, nsets):
    """(residue, set) -> record of one result file of the assignment program."""
    assigned, width = {}, None
    for line in open(path, newline=""):
        line = line.rstrip("\r\n")
        if line[1:2] == "Z" or len(line) < 10:
            continue
        if width is None:
            width = (len(line) - 6) // nsets
        residue = int(line[2:6])
        for s in range(nsets):
            assigned[(residue, s + 1)] = abs(int(line[6 + s * width:10 + s * width]))
    return assigned


def main():
    folder, key_path, consensus_path = sys.argv[1:4]
    min_freq = float(sys.argv[4]) if len(sys.argv) > 4 else 0.8
    peaks, residues, sets = read_tables(os.path.join(folder, "mapping.tsv"))
    index_of = {r["sequence_code"]: int(r["residue"]) for r in residues}
    truth = defaultdict(list)
    for row in key_rows(key_path):
        if row["kind"] == "bb" and row["index"] != ".":
            truth[(row["experiment"], row["index"])].append(index_of.get(row["H_res"], 0))
    votes = defaultdict(Counter)
    for p in peaks:
        for residue in truth.get((p["experiment"], p["row"]), []):
            votes[(int(p["set"]), int(p["record"]))][residue] += 1
    true_residue = {rec: c.most_common(1)[0][0] for rec, c in votes.items()}
    nsets = len(sets)
    # residue -> (set -> record) of the true spin systems
    owner = defaultdict(dict)
    for (s, rec), r in true_residue.items():
        owner[r][s] = rec
    residues_with_system = sorted(r for r in owner if r > 0)

    def right_on(assigned):  # assigned: (residue, set) -> record
        right = 0
        for r in residues_with_system:
            right += all(assigned.get((r, s)) == owner[r].get(s) for s in range(1, nsets + 1))
        return right

    for path in sorted(glob.glob(os.path.join(folder, "rslt_*.txt"))):
        assigned = read_result(path, nsets)
        print("%s: %d of %d residues hold their true spin system" %
              (os.path.basename(path), right_on(assigned), len(residues_with_system)))
    assigned, strong, strong_right = {}, 0, 0
    with open(consensus_path) as f:
        for row in csv.DictReader(f):
            residue = int(row["residue"])
            for s in range(1, nsets + 1):
                record = int(row["peak%d" % s])
                assigned[(residue, s)] = record
                decided = row.get("strong") in (None, "", "1")  # the consensus's verdict
                if record != 0 and decided and float(row["freq%d" % s]) >= min_freq:
                    strong += 1
                    strong_right += true_residue.get((s, record)) == residue
    right = right_on(assigned)
    if os.environ.get("SCORE_VERBOSE"):
        for r in residues_with_system:
            for s in range(1, nsets + 1):
                if assigned.get((r, s)) != owner[r].get(s):
                    print("  residue %d set %d: true record %s, consensus record %s" %
                          (r, s, owner[r].get(s), assigned.get((r, s))))
    total = len(residues_with_system)
    print("consensus: %d of %d residues hold their true spin system (%.1f%%)" %
          (right, total, 100.0 * right / max(total, 1)))
    print("strong: %d of %d right (%.1f%%)" %
          (strong_right, strong, 100.0 * strong_right / max(strong, 1)))


if __name__ == "__main__":
    main()
