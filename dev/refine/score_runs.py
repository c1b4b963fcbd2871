#!/usr/bin/env python3
"""Residues right in result files of a prepared folder of simulated lists, against the truth.

Usage: score_runs.py DIR KEY.tsv [--truth OUT] [--margins refinement.tsv] RESULT...

A record's true residue is the amide residue most of its backbone peaks belong to (mapping.tsv and
key.tsv, as examples/peaklists/score.py reads them). Prints per result file how many residues
that have a true spin system hold it. --truth OUT writes the true assignment as a result file
(values 0.0) so that xpassign-refine --score can score it. --margins FILE prints, per margin
band of refinement.tsv, how many residues are right.
"""
import argparse
import os
import sys
from collections import Counter, defaultdict

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples", "peaklists"))
from score import read_tables  # noqa: E402


def true_records(folder, key_path):
    peaks, residues, sets = read_tables(os.path.join(folder, "mapping.tsv"))
    index_of = {r["sequence_code"]: int(r["residue"]) for r in residues}
    truth, header = defaultdict(list), None
    for line in open(key_path):
        if line.startswith("#"):
            continue
        fields = line.rstrip("\n").split("\t")
        if header is None:
            header = fields
            continue
        row = dict(zip(header, fields))
        if row["kind"] == "bb" and row["index"] != ".":
            truth[(row["experiment"], row["index"])].append(index_of.get(row["H_res"], 0))
    votes = defaultdict(Counter)
    for p in peaks:
        if p["set"] == "1":
            for residue in truth.get((p["experiment"], p["row"]), []):
                votes[int(p["record"])][residue] += 1
    # A residue split over several records: the record holding most of its peaks is its own.
    best = {}
    for rec, c in sorted(votes.items()):
        r, n = c.most_common(1)[0]
        if r > 0 and (r not in best or n > best[r][1]):
            best[r] = (rec, n)
    return {r: rec for r, (rec, n) in best.items()}, residues


def read_result(path):
    assigned = {}
    for line in open(path):
        line = line.rstrip("\r\n")
        if line[1:2] == "Z":
            continue
        assigned[int(line[2:6])] = abs(int(line[6:10]))
    return assigned


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("key")
    ap.add_argument("results", nargs="*")
    ap.add_argument("--truth")
    ap.add_argument("--margins")
    a = ap.parse_args()
    owner, residues = true_records(a.folder, a.key)
    total = len(owner)
    if a.truth:
        nshift = int(open(os.path.join(a.folder, "set1.txt")).readline().split()[1])
        with open(a.truth, "w") as out:
            for r in residues:
                i = int(r["residue"])
                out.write("%2s%4d%4d%s\r\n" % (r["code"], i, owner.get(i, 0), "%8.1f" % 0.0 * nshift))
    for path in a.results:
        got = read_result(path)
        right = sum(got.get(r) == rec for r, rec in owner.items())
        print("%s: %d of %d right (%.1f%%)" % (path, right, total, 100.0 * right / max(total, 1)))
    if a.margins:
        bands = [(0, 0.001), (0.001, 1), (1, 3), (3, 6), (6, 10), (10, 1e300)]
        rows = read_tables(a.margins)[0]
        for lo, hi in bands:
            inband = [r for r in rows if lo <= float(r["margin"]) < hi and int(r["record"]) != 0]
            right = sum(owner.get(int(r["residue"])) == int(r["record"]) for r in inband)
            print("margin %g-%g: %d of %d right" % (lo, hi, right, len(inband)))


if __name__ == "__main__":
    main()
