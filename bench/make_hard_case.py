#!/usr/bin/env python3
"""A hard assignment case from measured shifts: three data sets with noisy values, missing and
extra crosspeaks, in the formats the program reads.

Usage: python3 bench/make_hard_case.py SHIFTS.str OUT_DIR [--seed N] [--steps S] [--attempts A]

Reads the backbone shifts (H, N, CA, CB, C) of an NMR-STAR file (versions 2.1 and 3.1), then
writes to OUT_DIR: seq.txt, peaks1.txt (H N CA CB of residue i), peaks2.txt (H N of i, CA CB of
i-1), peaks3.txt (H N of i, C of i-1 and of i), conn.txt, answers.txt and key.txt (the crosspeak
each residue truly owns, as `set peak residue code kind`).
"""
import argparse
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dev", "simulate"))
import simulate  # noqa: E402  (the one reader of measured shift files)

# Mean and spread of CA and CB by residue type (ppm), as in shift statistics of folded proteins.
CA_CB = {"A": (53.1, 2.0, 19.0, 1.8), "R": (56.8, 2.3, 30.7, 1.8), "N": (53.5, 1.9, 38.7, 1.7),
         "D": (54.7, 2.0, 40.9, 1.6), "C": (58.2, 3.4, 33.0, 6.4), "Q": (56.6, 2.1, 29.2, 1.8),
         "E": (57.3, 2.1, 30.0, 1.7), "G": (45.4, 1.3, None, None), "H": (56.5, 2.3, 30.2, 2.1),
         "I": (61.6, 2.7, 38.6, 2.0), "L": (55.7, 2.1, 42.3, 1.9), "K": (56.9, 2.2, 32.8, 1.8),
         "M": (56.1, 2.2, 33.0, 2.3), "F": (58.1, 2.6, 40.0, 2.0), "P": (63.3, 1.5, 31.9, 1.2),
         "S": (58.7, 2.1, 63.8, 1.5), "T": (62.2, 2.6, 69.7, 1.7), "W": (57.7, 2.6, 30.1, 2.0),
         "Y": (58.2, 2.6, 39.3, 2.1), "V": (62.5, 2.9, 32.7, 1.8)}
ATOMS = ("H", "N", "CA", "CB", "C")
NOISE = {"H": 0.02, "N": 0.2, "CA": 0.15, "CB": 0.15, "C": 0.15}
TOL = {"H": 0.04, "N": 0.4, "CA": 0.3, "CB": 0.3, "C": 0.3}
ABSENT = 9999.0


def read_star(path):
    """{residue number: (code, {atom: shift})} from the shift loop of either format."""
    seq, shifts = simulate.read_star(path)
    return {r: (seq[r - 1], atoms) for r, atoms in shifts.items() if 1 <= r <= len(seq)}


def allowed_types(ca, cb, width=3.0):
    """Residue types whose CA and CB windows hold the values (an absent value allows any)."""
    out = []
    for code, (ca_m, ca_s, cb_m, cb_s) in CA_CB.items():
        if ca is not None and abs(ca - ca_m) > width * ca_s + 0.3:
            continue
        if cb is not None and (cb_m is None or abs(cb - cb_m) > width * cb_s + 0.3):
            continue
        out.append(code)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("star")
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--steps", type=int, default=1000)
    ap.add_argument("--attempts", type=int, default=40000)
    ap.add_argument("--missing", type=float, default=0.08, help="fraction of missing crosspeaks")
    ap.add_argument("--extra", type=float, default=0.10, help="noise crosspeaks, as a fraction")
    ap.add_argument("--lost", type=float, default=0.05, help="fraction of missing values")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    shifts = read_star(args.star)
    first, last = min(shifts), max(shifts)
    seq = "".join(shifts[r][0] if r in shifts else "A" for r in range(first, last + 1))
    nres = len(seq)

    def true_value(i, atom):  # i is 0-based; measured shift or None
        if i < 0 or i >= nres:
            return None
        return shifts.get(first + i, ("", {}))[1].get(atom)

    def noisy(v, atom):
        if v is None or rng.random() < args.lost:
            return None
        return v + rng.gauss(0.0, NOISE[atom])

    codes = sorted(set(seq))
    def codes_after(types):  # types of residue i when residue i-1 is one of `types`
        return sorted({seq[i] for i in range(1, nres) if seq[i - 1] in types and seq[i] != "P"})

    # Each data set: (file, columns as (residue offset, atom), label rule).
    sets = [
        ("peaks1.txt", [(0, "H"), (0, "N"), (0, "CA"), (0, "CB")], "own"),
        ("peaks2.txt", [(0, "H"), (0, "N"), (-1, "CA"), (-1, "CB")], "previous"),
        ("peaks3.txt", [(0, "H"), (0, "N"), (-1, "C"), (0, "C")], "any"),
    ]

    def label(values, rule):
        if rule == "any":
            return "".join(c for c in codes if c != "P")
        types = allowed_types(values[2], values[3])
        if rule == "own":
            return "".join(c for c in codes if c in types and c != "P")
        return "".join(codes_after(set(types)))

    key = []
    for s, (name, cols, rule) in enumerate(sets, start=1):
        peaks = []
        for i in range(nres):
            if seq[i] == "P" or true_value(i, "H") is None or true_value(i, "N") is None:
                continue
            if rng.random() < args.missing:
                continue
            values = [noisy(true_value(i + off, atom), atom) for off, atom in cols]
            values[0] = true_value(i, "H") + rng.gauss(0.0, NOISE["H"])
            values[1] = true_value(i, "N") + rng.gauss(0.0, NOISE["N"])
            peaks.append((values, i + 1, seq[i], "bb"))
        pool = [p[0] for p in peaks]
        for _ in range(int(round(args.extra * len(peaks)))):
            values = [rng.choice(pool)[c] for c in range(len(cols))]
            values = [None if v is None else v + rng.gauss(0.0, 3 * NOISE[cols[c][1]])
                      for c, v in enumerate(values)]
            peaks.append((values, 0, "-", "noise"))
        rng.shuffle(peaks)
        with open(os.path.join(args.out, name), "w") as f:
            f.write(f"{len(peaks)} {len(cols)}\n")
            for p, (values, r, code, kind) in enumerate(peaks, start=1):
                text = " ".join("%.3f" % v if v is not None else "%.1f" % ABSENT for v in values)
                tols = " ".join("%g" % TOL[atom] for _, atom in cols)
                lab = label(values, rule) or "X"
                f.write(f"{text} {tols} 1 {lab}\n")
                key.append(f"{s} {p} {r} {code} {kind}")
    with open(os.path.join(args.out, "seq.txt"), "w") as f:
        for k in range(0, nres, 50):
            f.write(" ".join(seq[j:j + 10] for j in range(k, min(k + 50, nres), 10)) + "\n")
    with open(os.path.join(args.out, "conn.txt"), "w") as f:
        rows = ["1 2 1 1 0", "1 2 2 2 0", "1 3 1 1 0", "1 3 2 2 0", "2 3 1 1 0", "2 3 2 2 0",
                "1 2 3 3 1", "1 2 4 4 1", "3 3 4 3 1"]
        f.write(f"{len(rows)}\n" + "\n".join(rows) + "\n")
    with open(os.path.join(args.out, "answers.txt"), "w") as f:
        f.write("seq.txt\n3\npeaks1.txt\npeaks2.txt\npeaks3.txt\nconn.txt\n12345\n"
                "0.1 5.0\n0.1 5.0\n0.1 3.0\n0.1 3.0\n"
                f"{args.steps} {args.attempts}\n1\nrslt_\nmisc.txt\n")
    with open(os.path.join(args.out, "key.txt"), "w") as f:
        f.write(f"# true assignment of every crosspeak, made by make_hard_case.py from "
                f"{os.path.basename(args.star)} (seed {args.seed})\n")
        f.write(f"# nres {nres} nspec 3 nshift 4\n# sequence {seq}\n")
        f.write("# columns: set peak residue code kind (residue 0: noise peak)\n")
        f.write("\n".join(key) + "\n")


if __name__ == "__main__":
    main()
