#!/usr/bin/env python3
"""Scores a prepared folder, and the runs and consensus made from it, against the truth of
simulated peak lists (key.tsv of dev/simulate/simulate.py).

Usage: scoring.py PREPARED KEY.tsv [CONSENSUS.csv [RESULT...]]

PREPARED holds mapping.tsv and the set files of xpassign-prepare. Definitions:
- a peak belongs to residue r when the truth gives it a backbone correlation at r's amide;
- a residue is observable when some listed peak belongs to it (the denominators);
- a record's true residue is the residue most of its peaks belong to;
- a record is built right when every peak in it belongs to its true residue r and it holds every
  peak that belongs to r alone (of the lists its data set draws on);
- a residue is right when the consensus puts a record whose true residue is r on r in every
  data set; a strong cell (record not 0, freq >= 0.8, and the consensus's column strong 1 when
  it has one: the data decide the residue) is right when its record's true residue is the cell's
  residue.
"""
import csv
import os
import sys
from collections import Counter, defaultdict

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                                "peaklists"))
from score import key_rows, read_result, read_tables  # noqa: E402  (KEY.tsv, result files, mapping.tsv)


def read_key(path):
    """{(experiment, index): [(kind, H_res, C_res, C_atom)]} with residues as in the key."""
    truth = defaultdict(list)
    for row in key_rows(path):
        if row.get("kind") == "missing" or row["index"] == ".":
            continue
        truth[(row["experiment"], row["index"])].append(
            (row["kind"], row["H_res"], row.get("C_res", "."), row.get("C_atom", ".")))
    return truth


def read_set_labels(folder, file):
    """Record number -> allowed residue types (the last word of the record's line)."""
    labels = {}
    path = os.path.join(folder, file)
    if not os.path.exists(path):
        return labels
    lines = open(path).read().split("\n")
    for k, line in enumerate(lines[1:], 1):
        words = line.split()
        if words:
            labels[k] = words[-1]
    return labels


class Prepared:
    """The records of a prepared folder, with the truth of every peak in them."""

    def __init__(self, folder, key_path):
        peaks, residues, sets = read_tables(os.path.join(folder, "mapping.tsv"))
        self.index_of = {r["sequence_code"]: int(r["residue"]) for r in residues}
        self.code = {int(r["residue"]): r["code"] for r in residues}
        self.nsets = len(sets)
        self.labels = {int(s["set"]): read_set_labels(folder, s["file"]) for s in sets}
        set_exps = {int(s["set"]): set(s["experiments"].split(",")) for s in sets}
        key = read_key(key_path)
        self.truth = {}  # (experiment, index) -> [(kind, residue, c_residue, c_atom)]
        for k, items in key.items():
            self.truth[k] = [(kind, self.index_of.get(h, 0), self.index_of.get(c, 0), atom)
                             for kind, h, c, atom in items]
        self.records = defaultdict(list)  # (set, record) -> [(experiment, row, atoms)]
        placed = defaultdict(set)  # set -> peaks placed in it
        for p in peaks:
            rec = (int(p["set"]), int(p["record"]))
            self.records[rec].append((p["experiment"], p["row"], p["atoms"]))
            placed[rec[0]].add((p["experiment"], p["row"]))
        # the peaks of every residue, alone or shared with another (merged peaks)
        self.own = defaultdict(set)
        self.shared = defaultdict(set)
        for k, items in self.truth.items():
            res = {r for kind, r, _, _ in items if kind == "bb" and r > 0}
            for r in res:
                (self.own if len(res) == 1 else self.shared)[r].add(k)
        self.observable = sorted(self.own.keys() | self.shared.keys())
        self.true_residue = {rec: self.majority(ps) for rec, ps in self.records.items()}
        # peaks a set must hold: those of its experiments, placed in it or in no set at all
        everywhere = set().union(*placed.values()) if placed else set()
        self.required = {s: {k for k in self.truth if k[0] in set_exps[s] and
                             (k in placed[s] or k not in everywhere)} for s in set_exps}

    def residues_of(self, k):
        return {r for kind, r, _, _ in self.truth.get(k, []) if kind == "bb" and r > 0}

    def majority(self, peaks):
        votes = Counter()
        for exp, row, _ in peaks:
            for r in self.residues_of((exp, row)):
                votes[r] += 1
        if not votes:
            return 0
        return min(votes, key=lambda r: (-votes[r], r))

    def built_right(self, rec):
        r = self.true_residue[rec]
        if r == 0:
            return False
        held = {(e, row) for e, row, _ in self.records[rec]}
        if any(r not in self.residues_of(k) for k in held):
            return False
        return (self.own[r] & self.required[rec[0]]) <= held

    def right_records(self):
        """Residue -> {set: record built right for it}."""
        out = defaultdict(dict)
        for rec in self.records:
            if self.built_right(rec):
                out[self.true_residue[rec]][rec[0]] = rec[1]
        return {r: d for r, d in out.items() if len(d) == self.nsets}


def read_consensus(path, nsets):
    """(assigned (residue, set) -> record, freq (residue, set) -> f, confidence residue -> c).
    A residue the consensus does not call strong (column strong 0) gets freq 0."""
    assigned, freq, confidence = {}, {}, {}
    with open(path) as f:
        for row in csv.DictReader(f):
            residue = int(row["residue"])
            decided = row.get("strong") in (None, "", "1")
            for s in range(1, nsets + 1):
                assigned[(residue, s)] = int(row["peak%d" % s])
                freq[(residue, s)] = float(row["freq%d" % s]) if decided else 0.0
            if row.get("confidence") not in (None, ""):
                confidence[residue] = float(row["confidence"])
    return assigned, freq, confidence


def residues_right(prep, assigned):
    """Observable residues that hold a record of their own in every set."""
    return [r for r in prep.observable
            if all(prep.true_residue.get((s, assigned.get((r, s), 0))) == r
                   for s in range(1, prep.nsets + 1))]


def score_consensus(prep, consensus_path, results=(), min_freq=0.8):
    assigned, freq, confidence = read_consensus(consensus_path, prep.nsets)
    right = set(residues_right(prep, assigned))
    strong = [(r, s) for (r, s), rec in assigned.items() if rec != 0 and freq[(r, s)] >= min_freq]
    strong_right = sum(prep.true_residue.get((s, assigned[(r, s)])) == r for r, s in strong)
    runs = [len(residues_right(prep, read_result(p, prep.nsets))) for p in results]
    calib = []  # (confidence, right) of every residue the consensus gives a record in every set
    for r, c in confidence.items():
        if all(assigned.get((r, s), 0) != 0 for s in range(1, prep.nsets + 1)):
            calib.append((c, r in right))
    return {"right": len(right), "strong": len(strong), "strong_right": strong_right,
            "runs": runs, "calibration": calib, "wrong": sorted(set(prep.observable) - right)}


def score_refinement(prep, path, consensus_path, min_freq=0.8):
    """(margin, right) of every residue the refinement gives a record, and how many strong
    consensus residues the refinement calls a tie (the data cannot tell them apart)."""
    assigned, freq, _ = read_consensus(consensus_path, prep.nsets)
    margins, strong_ties = [], 0
    with open(path) as f:
        for row in csv.DictReader(f, delimiter="\t"):
            r, record = int(row["residue"]), int(row["record"])
            if record != 0:
                margins.append((float(row["margin"]), prep.true_residue.get((1, record)) == r))
            if row["status"] == "tie" and assigned.get((r, 1), 0) != 0 and \
                    freq.get((r, 1), 0) >= min_freq:
                strong_ties += 1
    return {"margins": margins, "strong_ties": strong_ties}


def score_prepare(prep):
    """What xpassign-prepare got right and wrong, counted against the truth."""
    good = prep.right_records()
    by_residue = defaultdict(list)
    for rec, r in prep.true_residue.items():
        by_residue[r].append(rec)
    out = Counter()
    out["observable"] = len(prep.observable)
    out["records"] = len(prep.records)
    out["built_right"] = len(good)
    for r in prep.observable:
        recs = by_residue.get(r, [])
        if not recs:
            out["lost"] += 1
        elif len([rec for rec in recs if rec[0] == 1]) > 1:
            out["split"] += 1
    out["records_without_residue"] = len(by_residue.get(0, []))
    # true peaks in no record at all (those in another residue's record count as neighbour peaks)
    placed = {(e, row) for peaks in prep.records.values() for e, row, _ in peaks}
    required = set().union(*prep.required.values()) if prep.required else set()
    out["unplaced"] = sum(len((prep.own[r] & required) - placed) for r in prep.observable)
    for rec, peaks in prep.records.items():
        r = prep.true_residue[rec]
        foreign = 0
        for exp, row, atoms in peaks:
            items = prep.truth.get((exp, row), [])
            kinds = {kind for kind, _, _, _ in items}
            if not items or kinds == {"noise"}:
                out["noise_in"] += 1
                continue
            if kinds == {"sc"}:
                out["nh2_in"] += 1
                continue
            if r not in prep.residues_of((exp, row)):
                foreign += 1
                continue
            out.update(label_faults(items, r, atoms))
        out["neighbour_peaks"] += foreign
        out["records_with_neighbour_peaks"] += foreign > 0
        if r > 0 and prep.code.get(r) and rec[1] in prep.labels.get(rec[0], {}):
            out["label_excludes_type"] += prep.code[r] not in prep.labels[rec[0]][rec[1]]
    return out


def label_faults(items, r, atoms):
    """CA(i)/CA(i-1) and CA/CB confusions of one peak of residue r, by the atom it was given."""
    given = atoms.split(",")[-1]
    if given in ("H", "N") or not given:
        return {}
    base, back = (given[:-2], 1) if given.endswith("-1") else (given, 0)
    for kind, h, c, atom in items:
        if kind != "bb" or h != r or atom == ".":
            continue
        true_back = 1 if c == r - 1 else 0
        if atom == base and true_back == back:
            return {}
    for kind, h, c, atom in items:
        if kind == "bb" and h == r and atom != ".":
            if atom == base:
                return {"ca_i_i1_swap": 1}
            if {atom, base} == {"CA", "CB"}:
                return {"ca_cb_swap": 1}
    return {"other_label": 1}


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    prep = Prepared(sys.argv[1], sys.argv[2])
    p = score_prepare(prep)
    print("prepare: " + ", ".join("%s %d" % kv for kv in sorted(p.items())))
    if len(sys.argv) > 3:
        c = score_consensus(prep, sys.argv[3], sys.argv[4:])
        n = len(prep.observable)
        print("residues right: %d of %d (%.1f%%); strong %d, right %d; runs %s" %
              (c["right"], n, 100.0 * c["right"] / max(n, 1), c["strong"], c["strong_right"],
               c["runs"]))


if __name__ == "__main__":
    main()
