#!/usr/bin/env python3
"""A synthetic load case of any size for the program: a random protein, 2 to 6 data sets of
four value columns with noisy values, missing and extra crosspeaks, labels by residue type as a
typing by carbon shifts leaves them (so candidate lists are long), and a connection row for
every value two data sets share.

Usage: python3 bench/make_load_case.py OUT_DIR --residues N --sets S [--seed K] [--steps A]
                                       [--attempts B] [--runs R] [--limits]

--limits gives crosspeaks use limits of 0 to 2 (else 1), as a stress of the permitted-move rules.
--true-labels labels each crosspeak with its residue's own type only (a noise peak: a random
type), so that small proteins have short candidate lists (a few crosspeaks of each type).
"""
import argparse
import os
import random

from make_hard_case import ABSENT, CA_CB, allowed_types

FREQ = "ARNDCQEGHILKMFPSTWYV"
WEIGHT = [8.3, 5.5, 4.1, 5.5, 1.4, 3.9, 6.7, 7.1, 2.3, 5.9, 9.6, 5.8, 2.4, 3.9, 4.7, 6.6, 5.3,
          1.1, 2.9, 6.9]
NOISE = {"H": 0.02, "N": 0.2, "CA": 0.15, "CB": 0.15, "C": 0.15, "HA": 0.02}
TOL = {"H": 0.04, "N": 0.4, "CA": 0.3, "CB": 0.3, "C": 0.3, "HA": 0.04}
# Columns 3 and 4 of each data set: (residue step, atom).
LAYOUTS = [[(0, "CA"), (0, "CB")], [(-1, "CA"), (-1, "CB")], [(-1, "C"), (-1, "CA")],
           [(0, "C"), (0, "CA")], [(0, "HA"), (0, "CA")], [(-1, "HA"), (-1, "CA")]]


def shifts_of(rng, code):
    ca_m, ca_s, cb_m, cb_s = CA_CB[code]
    gly = code == "G"
    return {"H": rng.gauss(8.3, 0.5), "N": rng.gauss(109.0 if gly else 120.5, 3.5),
            "CA": rng.gauss(ca_m, ca_s), "CB": None if cb_m is None else rng.gauss(cb_m, cb_s),
            "C": rng.gauss(174.0 if gly else 176.2, 1.3), "HA": rng.gauss(3.9 if gly else 4.4, 0.4)}


def rows_of(nsets):
    rows = []
    for b in range(2, nsets + 1):
        rows += [(1, b, 1, 1, 0), (1, b, 2, 2, 0)]
    for a in range(1, nsets + 1):
        for b in range(a + 1, nsets + 1):
            for i, (sa, atom_a) in enumerate(LAYOUTS[a - 1]):
                for j, (sb, atom_b) in enumerate(LAYOUTS[b - 1]):
                    if atom_a == atom_b:
                        rows.append((a, b, 3 + i, 3 + j, sa - sb))
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--residues", type=int, required=True)
    ap.add_argument("--sets", type=int, required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--steps", type=int, default=100)
    ap.add_argument("--attempts", type=int, default=0, help="per step; default 50 x residues")
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--limits", action="store_true")
    ap.add_argument("--true-labels", action="store_true")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    nres, nsets = args.residues, args.sets
    seq = "".join(rng.choices(FREQ, WEIGHT, k=nres))
    truth = [shifts_of(rng, c) for c in seq]
    os.makedirs(args.out, exist_ok=True)
    codes = sorted(set(seq))
    names = []
    for s in range(1, nsets + 1):
        cols = [(0, "H"), (0, "N")] + LAYOUTS[s - 1]
        peaks = []
        for i in range(1, nres):
            if seq[i] == "P" or rng.random() < 0.05:
                continue
            values = []
            for step, atom in cols:
                v = truth[i + step][atom]
                values.append(None if v is None or rng.random() < 0.03
                              else v + rng.gauss(0.0, NOISE[atom]))
            peaks.append((values, seq[i]))
        for _ in range(len(peaks) // 10):
            code = rng.choice(FREQ)
            fake = shifts_of(rng, code)
            peaks.append(([fake[atom] for _, atom in cols], code))
        rng.shuffle(peaks)
        name = f"peaks{s}.txt"
        names.append(name)
        with open(os.path.join(args.out, name), "w") as f:
            f.write(f"{len(peaks)} 4\n")
            for values, own in peaks:
                text = " ".join("%.3f" % v if v is not None else "%.1f" % ABSENT for v in values)
                tols = " ".join("%g" % TOL[atom] for _, atom in cols)
                ca = values[2] if cols[2][1] == "CA" else values[3] if cols[3][1] == "CA" else None
                cb = values[3] if cols[3][1] == "CB" else None
                types = set(allowed_types(ca, cb))
                if cols[2][0] == -1:  # the carbons are the residue before's
                    types = {seq[i] for i in range(1, nres) if seq[i - 1] in types}
                label = "".join(c for c in codes if c in types and c != "P") or "X"
                if args.true_labels:
                    label = own
                limit = rng.choice([0, 1, 1, 1, 2]) if args.limits else 1
                f.write(f"{text} {tols} {limit} {label}\n")
    with open(os.path.join(args.out, "seq.txt"), "w") as f:
        for k in range(0, nres, 50):
            f.write(" ".join(seq[j:j + 10] for j in range(k, min(k + 50, nres), 10)) + "\n")
    rows = rows_of(nsets)
    with open(os.path.join(args.out, "conn.txt"), "w") as f:
        f.write(f"{len(rows)}\n" + "".join("%d %d %d %d %d\n" % r for r in rows))
    attempts = args.attempts or 50 * nres
    with open(os.path.join(args.out, "answers.txt"), "w") as f:
        f.write(f"seq.txt\n{nsets}\n" + "".join(n + "\n" for n in names) +
                f"conn.txt\n{args.seed}\n0.1 5.0\n0.1 5.0\n0.1 3.0\n0.1 3.0\n"
                f"{args.steps} {attempts}\n{args.runs}\nrslt_\nmisc.txt\n")


if __name__ == "__main__":
    main()
