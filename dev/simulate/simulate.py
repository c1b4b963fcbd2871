#!/usr/bin/env python3
"""Simulated raw peak lists from measured backbone shifts, with the truth, for measuring
xpassign-prepare on proteins other than the shipped example.

Usage: simulate.py SHIFTS.str OUTDIR [--seed N] [--noise F] [--missing P] [--extra P]
                   [--experiments hsqc,hnca,hncoca,hncacb,cbcaconh] [--nh2]
                   [--copied P] [--offset F] [--ridge P]

SHIFTS.str is an NMR-STAR (2.1 or 3.1) file with the protein's sequence and assigned shifts.
OUTDIR gets seq.fasta, sparky/EXP.list (columns as Sparky users set them up) and key.tsv
(experiment, peak_id, index, kind, H_res, C_res, C_atom: what the scoring script reads).
Position noise: sd H 0.01, N 0.1, C 0.1 ppm per root and spectrum, times F (default 1); about
P of the correlations missing (weak ones more often) and P of extra noise peaks. --copied: that
share of 3D strips carry their HSQC peak's H and N exactly (as picking programs copy them);
--offset: each 3D list referenced off by sd H 0.01, N 0.1 ppm times F; --ridge: that share of
strips hold a weak artefact at one carbon common to the whole list.
"""
import argparse
import os
import random
import re

ONE = {"ALA": "A", "ARG": "R", "ASN": "N", "ASP": "D", "CYS": "C", "GLN": "Q", "GLU": "E",
       "GLY": "G", "HIS": "H", "ILE": "I", "LEU": "L", "LYS": "K", "MET": "M", "PHE": "F",
       "PRO": "P", "SER": "S", "THR": "T", "TRP": "W", "TYR": "Y", "VAL": "V"}


def read_star(path):
    text = open(path).read()
    seq = None
    m = re.search(r"(_Entity\.Polymer_seq_one_letter_code|_Mol_residue_sequence)\s*\n;\n(.*?)\n;",
                  text, re.S)
    if m:
        seq = re.sub(r"\s", "", m.group(2)).upper()
    shifts = {}
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        if lines[i].strip() != "loop_":
            i += 1
            continue
        tags = []
        i += 1
        while i < len(lines) and lines[i].strip().startswith("_"):
            tags.append(lines[i].strip())
            i += 1
        names = [t.split(".")[-1] if "." in t else t.lstrip("_") for t in tags]
        def col(*options):
            for o in options:
                if o in names:
                    return names.index(o)
            return -1
        res, atom, val = col("Seq_ID", "Residue_seq_code"), col("Atom_ID", "Atom_name"), \
            col("Val", "Chem_shift_value")
        while i < len(lines) and lines[i].strip() != "stop_":
            f = lines[i].split()
            if res >= 0 and atom >= 0 and val >= 0 and len(f) == len(tags):
                try:
                    shifts.setdefault(int(f[res]), {})[f[atom]] = float(f[val])
                except ValueError:
                    pass
            i += 1
        i += 1
    if seq is None:  # bare shift rows: the sequence from the residue labels (gaps as alanine)
        labels = dict(re.findall(r"^\s*\d+\s+(\d+)\s+([A-Z]{3})\s", text, re.M))
        last = max(int(k) for k in labels)
        seq = "".join(ONE.get(labels.get(str(r), "ALA"), "A") for r in range(1, last + 1))
    return seq, shifts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("star")
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--noise", type=float, default=1.0)
    ap.add_argument("--missing", type=float, default=0.05)
    ap.add_argument("--extra", type=float, default=0.05)
    ap.add_argument("--experiments", default="hsqc,hnca,hncoca,hncacb,cbcaconh")
    ap.add_argument("--nh2", action="store_true", help="side-chain NH2 pairs in the HSQC")
    ap.add_argument("--copied", type=float, default=0.0,
                    help="share of 3D strips whose peaks carry the HSQC peak's H and N exactly")
    ap.add_argument("--offset", type=float, default=0.0,
                    help="per 3D list referencing offset, sd H 0.01 N 0.1 ppm times this")
    ap.add_argument("--ridge", type=float, default=0.0,
                    help="share of strips holding an artefact at one carbon common to a list")
    a = ap.parse_args()
    rnd = random.Random(a.seed)
    seq, shifts = read_star(a.star)
    n = len(seq)
    os.makedirs(os.path.join(a.out, "sparky"), exist_ok=True)
    with open(os.path.join(a.out, "seq.fasta"), "w") as f:
        f.write(">simulated from %s\n%s\n" % (os.path.basename(a.star), seq))
    weak = {r: rnd.random() < 0.15 for r in range(1, n + 1)}
    key = ["experiment\tpeak_id\tindex\tkind\tH_res\tC_res\tC_atom"]

    def sd(x):
        return x * a.noise

    # correlations per experiment: (root residue, carbon residue, carbon atom, relative height)
    def correlations(exp, r):
        s, p = shifts.get(r, {}), shifts.get(r - 1, {})
        out = []
        def add(res, atom, rel, src):
            if atom in src:
                out.append((res, atom, src[atom], rel))
        if exp == "hnca":
            add(r, "CA", 1.0, s); add(r - 1, "CA", 0.5, p)
        elif exp == "hncoca":
            add(r - 1, "CA", 1.0, p)
        elif exp == "hncacb":
            add(r, "CA", 1.0, s); add(r, "CB", -0.6, s); add(r - 1, "CA", 0.4, p); add(r - 1, "CB", -0.25, p)
        elif exp == "cbcaconh":
            add(r - 1, "CA", 1.0, p); add(r - 1, "CB", 0.8, p)
        elif exp == "hnco":
            add(r - 1, "C", 1.0, p)
        elif exp == "hncaco":
            add(r, "C", 1.0, s); add(r - 1, "C", 0.4, p)
        return out

    hsqc_at = {}
    for exp in a.experiments.split(","):
        peaks = []
        off_h, off_n = rnd.gauss(0, 0.01 * a.offset), rnd.gauss(0, 0.1 * a.offset)
        ridge = rnd.uniform(20, 65) if exp not in ("hnco", "hncaco") else rnd.uniform(172, 178)
        for r in range(2, n + 1):
            s = shifts.get(r, {})
            if seq[r - 1] == "P" or "H" not in s or "N" not in s:
                continue
            h0 = s["H"] + rnd.gauss(0, sd(0.01))
            n0 = s["N"] + rnd.gauss(0, sd(0.1))
            base = 1e6 * (0.3 if weak[r] else 1.0) * rnd.uniform(0.6, 1.4)
            if exp == "hsqc":
                if rnd.random() < a.missing * (3 if weak[r] else 0.5):
                    continue
                hsqc_at[r] = (round(h0, 3), round(n0, 3))
                peaks.append((h0, n0, None, base, "bb", r, ".", "."))
                continue
            h0, n0 = h0 + off_h, n0 + off_n
            copied = r in hsqc_at and rnd.random() < a.copied
            for res, atom, c, rel in correlations(exp, r):
                if rnd.random() < a.missing * (3 if weak[r] else 0.6) * (1.5 if abs(rel) < 0.5 else 1):
                    continue
                h, nn = (hsqc_at[r] if copied else
                         (h0 + rnd.gauss(0, sd(0.004)), n0 + rnd.gauss(0, sd(0.04))))
                peaks.append((h, nn, c + rnd.gauss(0, sd(0.1)), base * rel * rnd.uniform(0.7, 1.3),
                              "bb", r, res, atom))
            if exp != "hsqc" and rnd.random() < a.ridge:
                h, nn = hsqc_at[r] if copied else (h0, n0)
                peaks.append((h, nn, ridge + rnd.gauss(0, 0.05), base * rnd.uniform(0.1, 0.3),
                              "noise", 0, ".", "."))
        if exp == "hsqc" and a.nh2:
            for r in range(1, n + 1):
                s = shifts.get(r, {})
                for nn, h1, h2 in (("ND2", "HD21", "HD22"), ("NE2", "HE21", "HE22")):
                    if nn in s and h1 in s and h2 in s:
                        for hh in (h1, h2):
                            peaks.append((s[hh] + rnd.gauss(0, 0.01), s[nn] + rnd.gauss(0, 0.1), None,
                                          5e5, "sc", r, ".", "."))
        for _ in range(int(len(peaks) * a.extra)):
            c = rnd.uniform(15, 70) if exp not in ("hnco", "hncaco") else rnd.uniform(170, 180)
            peaks.append((rnd.uniform(6.5, 10), rnd.uniform(104, 132), None if exp == "hsqc" else c,
                          rnd.uniform(0.05, 0.4) * 1e6 * rnd.choice([1, -1] if exp == "hncacb" else [1]),
                          "noise", 0, ".", "."))
        peaks.sort(key=lambda p: -p[1])
        with open(os.path.join(a.out, "sparky", exp + ".list"), "w") as f:
            if exp == "hsqc":
                f.write("      Assignment         w1         w2   Data Height \n\n")
            else:
                f.write("      Assignment         w1         w2         w3   Data Height \n\n")
            for k, (h, nn, c, height, kind, r, cres, catom) in enumerate(peaks, 1):
                if exp == "hsqc":
                    f.write("%17s %10.3f %10.3f %12d \n" % ("?-?", nn, h, height))
                elif exp in ("hnca", "hncacb"):
                    f.write("%17s %10.3f %10.3f %10.3f %12d \n" % ("?-?-?", c, nn, h, height))
                else:
                    f.write("%17s %10.3f %10.3f %10.3f %12d \n" % ("?-?-?", nn, c, h, height))
                key.append("%s\t%d\t%d\t%s\t%s\t%s\t%s" % (exp, k, k, kind, r if kind == "bb" else ".",
                                                           cres, catom))
    with open(os.path.join(a.out, "key.tsv"), "w") as f:
        f.write("\n".join(key) + "\n")


if __name__ == "__main__":
    main()
