#!/usr/bin/env python3
"""How many spin systems xpassign-prepare built right, against the truth of simulated lists.

Usage: score_records.py FOLDER KEY.tsv [--name TEXT]

FOLDER is a prepare output folder (its mapping.tsv is read); KEY.tsv the truth of the lists
(simulate.py's key.tsv or a shipped example's key.tsv: experiment, index, kind, H_res, C_res,
C_atom per peak; a merged peak has several rows). A record is the peaks of one spin system (the
records of all data sets that share a peak are one). A record is right when every peak in it is
a backbone peak of one residue r and every carbon carries its true atom (CA = CA of r, CA-1 = CA
of r-1, ...), and no other record holds peaks of r. Prints one line of counts:
  residues (with a peak in a 3D list), right, wrong peaks (of another residue), i/i-1 swapped,
  CA/CB swapped, noise peaks taken, residues lost (no record), residues split (several records),
  true 3D peaks left out of their residue's record.
"""
import argparse
import collections
import os


def read_key(path):
    truth = collections.defaultdict(list)  # (experiment, row) -> [(kind, H_res, C_res, C_atom)]
    with open(path) as f:
        header = None
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            if header is None:
                header = {name: i for i, name in enumerate(fields)}
                continue
            get = lambda name: fields[header[name]] if name in header else "."
            if get("kind") == "missing" or get("index") == ".":
                continue
            truth[(get("experiment"), int(get("index")))].append(
                (get("kind"), get("H_res"), get("C_res"), get("C_atom")))
    return truth


def read_mapping(path):
    records = collections.defaultdict(list)  # (set, record) -> [(experiment, row, atoms)]
    with open(path) as f:
        header = None
        for line in f:
            if not line.strip():
                break
            fields = line.rstrip("\n").split("\t")
            if header is None:
                header = {name: i for i, name in enumerate(fields)}
                continue
            records[(fields[0], fields[1])].append(
                (fields[header["experiment"]], int(fields[header["row"]]), fields[header["atoms"]]))
    # records of different data sets sharing a peak are one spin system
    parent = {k: k for k in records}
    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x
    owner = {}
    for k, peaks in records.items():
        for e, row, _ in peaks:
            if (e, row) in owner:
                parent[find(k)] = find(owner[(e, row)])
            owner[(e, row)] = k
    systems = collections.defaultdict(dict)
    for k, peaks in records.items():
        for e, row, atoms in peaks:
            systems[find(k)][(e, row)] = atoms.split(",")[-1] if atoms != "H,N" else "HN"
    return list(systems.values())


def label_of(atom, r):
    """(residue, atom) a carbon label names for a spin system of residue r."""
    if atom.endswith("-1"):
        return (str(int(r) - 1), atom[:-2])
    return (r, atom)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("key")
    ap.add_argument("--name", default="")
    ap.add_argument("--verbose", action="store_true", help="print every fault")
    a = ap.parse_args()
    truth = read_key(a.key)
    systems = read_mapping(os.path.join(a.folder, "mapping.tsv"))
    residues = set()
    peaks_of = collections.defaultdict(set)
    for (e, row), rows in truth.items():
        for kind, h, c, atom in rows:
            if kind == "bb" and e != "hsqc":
                residues.add(h)
                peaks_of[h].add((e, row))
    count = collections.Counter()
    records_of = collections.defaultdict(list)
    pure_records = set()
    for s in systems:
        votes = collections.Counter(h for p in s for kind, h, _, _ in truth.get(p, [])
                                    if kind == "bb")
        if not votes:
            count["noise records"] += 1
            continue
        r = votes.most_common(1)[0][0]
        records_of[r].append(s)
        pure = True
        for p, atom in s.items():
            rows = truth.get(p, [])
            if all(kind != "bb" for kind, _, _, _ in rows):
                count["noise"] += 1
                pure = False
                continue
            if all(h != r for kind, h, _, _ in rows if kind == "bb"):
                if a.verbose:
                    print("wrong: record of %s holds %s %d (%s) as %s" % (r, p[0], p[1], rows, atom))
                count["wrong"] += 1
                pure = False
                continue
            if atom == "HN":
                continue
            want = label_of(atom, r)
            mine = [(c, t) for kind, h, c, t in rows if kind == "bb" and h == r]
            if want in mine:
                continue
            pure = False
            if a.verbose:
                print("label: record of %s holds %s %d (%s) as %s" % (r, p[0], p[1], rows, atom))
            if any(t == want[1] for c, t in mine):
                count["i/i-1"] += 1
            elif any(c == want[0] for c, t in mine):
                count["CA/CB"] += 1
            else:
                count["other label"] += 1
        if pure:
            count["pure"] += 1
            pure_records.add(id(s))
    right = 0
    for r in residues:
        recs = records_of.get(r, [])
        if not recs:
            if a.verbose:
                print("lost: %s (%s)" % (r, sorted(peaks_of[r])))
            count["lost"] += 1
            continue
        if len(recs) > 1:
            if a.verbose:
                print("split: %s in %s" % (r, [sorted(x) for x in recs]))
            count["split"] += 1
        elif id(recs[0]) in pure_records:
            right += 1
        held = set().union(*(set(s) for s in recs))
        count["left out"] += len(peaks_of[r] - held)
    print("%s residues %d right %d (%.1f%%) records %d | wrong %d i/i-1 %d CA/CB %d other %d "
          "noise %d lost %d split %d left-out %d" % (
              a.name, len(residues), right, 100.0 * right / max(1, len(residues)), len(systems),
              count["wrong"], count["i/i-1"], count["CA/CB"], count["other label"], count["noise"],
              count["lost"], count["split"], count["left out"]))


if __name__ == "__main__":
    main()
