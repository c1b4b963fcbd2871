#!/usr/bin/env python3
"""Simulated raw peak lists from measured backbone shifts, with the truth, for measuring
xpassign-prepare and the whole pipeline on proteins other than the shipped example.

Usage: simulate.py SHIFTS.str OUTDIR [--seed N] [--noise F] [--missing P] [--extra P] [--nh2]
                   [--offset F] [--ridge P] [--merged P] [--copied P] [--volume]
                   [--residues A-B]
                   [--experiments hsqc,hnca,hncoca,hncacb,cbcaconh] [--formats sparky,nef]

SHIFTS.str is an NMR-STAR (2.1 or 3.1) file with assigned shifts; the sequence is its entity
sequence, else the residue names of the shift rows (residues without a row are read as ALA, a
leading gap as MET). OUTDIR gets seq.fasta, sparky/EXP.list (columns as Sparky users set them
up), peaks.nef (one NEF file with the sequence and every list) and key.tsv, the truth per peak:
experiment, peak_id, index (row of the peak in its Sparky list and NEF loop), kind (bb backbone,
sc side-chain NH2, noise), H_res (the amide's residue), C_res and C_atom; a merged peak has one
row per correlation it holds.

Knobs (defaults give clean lists as the shipped example):
  --noise F     position noise sd H 0.01, N 0.1, C 0.1 ppm per root and spectrum, times F
  --missing P   about P of the correlations left out, weak residues' and weak peaks' more often
  --extra P     P x the list's peaks as artefacts: half anywhere, half in a real amide's strip
                (at its H/N, a random carbon, weak)
  --nh2         side-chain NH2 pairs of Asn/Gln in the HSQC, and their peaks in HN(CO)CA and
                CBCA(CO)NH
  --offset F    every list but the HSQC referenced off by sd H 0.01, N 0.1, C 0.1 ppm times F
  --ridge P     that share of 3D strips hold a weak artefact at one carbon common to the list
  --merged P    peaks of a list closer than the resolution (H 0.02, N 0.2, C 0.25 ppm) and of one
                sign merge into one peak with probability P
  --copied P    that share of 3D strips whose amide has an HSQC peak carry that peak's H/N
                exactly, as written (as lists picked at the HSQC positions do)
  --volume      intensities as volumes only (Sparky Volume column, NEF volume)
  --residues A-B  only residues A..B of the shift file, renumbered from 1
"""
import argparse
import os
import random
import re

ONE = {"ALA": "A", "ARG": "R", "ASN": "N", "ASP": "D", "CYS": "C", "GLN": "Q", "GLU": "E",
       "GLY": "G", "HIS": "H", "ILE": "I", "LEU": "L", "LYS": "K", "MET": "M", "PHE": "F",
       "PRO": "P", "SER": "S", "THR": "T", "TRP": "W", "TYR": "Y", "VAL": "V"}
THREE = {v: k for k, v in ONE.items()}
EXPERIMENTS = ("hsqc", "hnca", "hncoca", "hncacb", "cbcaconh", "hnco", "hncaco")
# NEF classification codes and types.
NEF_TYPE = {"hsqc": ("H[N]", "'15N HSQC'"), "hnca": ("H[N[CA]]", "HNCA"),
            "hncoca": ("H[N[co[CA]]]", "HN(CO)CA"), "hncacb": ("H[N[{CA|ca[Cali]}]]", "HNCACB"),
            "cbcaconh": ("H[N[co[{CA|ca[C]}]]]", "CBCA(CO)NH"), "hnco": ("H[N[CO]]", "HNCO"),
            "hncaco": ("H[N[ca[CO]]]", "HN(CA)CO")}
RESOLUTION = (0.02, 0.2, 0.25)


def read_star(path):
    """(sequence, {residue: {atom: shift}}) of an NMR-STAR 2.1 or 3.1 shift file."""
    text = open(path).read()
    seq = None
    m = re.search(r"(_Entity\.Polymer_seq_one_letter_code|_Mol_residue_sequence)\s*\n;\n(.*?)\n;",
                  text, re.S)
    if m:
        seq = re.sub(r"\s", "", m.group(2)).upper()
    shifts, names = {}, {}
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
        cols = [t.split(".")[-1] if "." in t else t.lstrip("_") for t in tags]

        def col(*options):
            for o in options:
                if o in cols:
                    return cols.index(o)
            return -1
        res, atom, val = col("Seq_ID", "Residue_seq_code"), col("Atom_ID", "Atom_name"), \
            col("Val", "Chem_shift_value")
        label = col("Comp_ID", "Residue_label")
        while i < len(lines) and lines[i].strip() != "stop_":
            f = lines[i].split()
            if res >= 0 and atom >= 0 and val >= 0 and len(f) == len(tags):
                try:
                    shifts.setdefault(int(f[res]), {})[f[atom]] = float(f[val])
                    if label >= 0:
                        names[int(f[res])] = f[label]
                except ValueError:
                    pass
            i += 1
        i += 1
    if seq is None:
        last = max(names)
        seq = "".join(ONE.get(names.get(r, ""), "M" if r < min(names) else "A")
                      for r in range(1, last + 1))
    return seq, shifts


def window(seq, shifts, spec):
    a, b = (int(x) for x in spec.split("-"))
    return seq[a - 1:b], {r - a + 1: s for r, s in shifts.items() if a <= r <= b}


def correlations(exp, r, shifts):
    """(carbon residue, atom, shift, relative height) of the correlations at the amide of r."""
    s, p = shifts.get(r, {}), shifts.get(r - 1, {})
    table = {"hsqc": [], "hnca": [(0, "CA", 1.0), (1, "CA", 0.5)], "hncoca": [(1, "CA", 1.0)],
             "hncacb": [(0, "CA", 1.0), (0, "CB", -0.6), (1, "CA", 0.4), (1, "CB", -0.25)],
             "cbcaconh": [(1, "CA", 1.0), (1, "CB", 0.8)], "hnco": [(1, "C", 1.0)],
             "hncaco": [(0, "C", 1.0), (1, "C", 0.4)]}[exp]
    return [(r - back, atom, (p if back else s)[atom], rel) for back, atom, rel in table
            if atom in (p if back else s)]


def nh2_groups(seq, shifts, rnd):
    """Side-chain NH2 pairs: (residue, N, H1, H2, carbons for HN(CO)CA, for CBCA(CO)NH)."""
    out = []
    for r, code in enumerate(seq, 1):
        if code not in "NQ":
            continue
        s = shifts.get(r, {})
        nn, h1, h2 = ("ND2", "HD21", "HD22") if code == "N" else ("NE2", "HE21", "HE22")
        n = s.get(nn, rnd.gauss(112.5, 1.5))
        ha, hb = s.get(h1, rnd.gauss(7.45, 0.15)), s.get(h2, rnd.gauss(6.85, 0.15))
        if code == "N":  # the amide carbon CG passes on CB (and CA)
            one, two = [s.get("CB")], [s.get("CB"), s.get("CA")]
        else:
            cg = s.get("CG", 33.8)
            one, two = [cg], [cg, s.get("CB")]
        out.append((r, n, ha, hb, [c for c in one if c], [c for c in two if c]))
    return out


def backbone_peaks(exp, seq, shifts, a, rnd, weak, hsqc_at, off):
    peaks = []
    ridge = rnd.uniform(172, 178) if exp in ("hnco", "hncaco") else rnd.uniform(20, 65)
    for r in range(2, len(seq) + 1):
        s = shifts.get(r, {})
        if seq[r - 1] == "P" or "H" not in s or "N" not in s:
            continue
        h0 = s["H"] + off[0] + rnd.gauss(0, 0.01 * a.noise)
        n0 = s["N"] + off[1] + rnd.gauss(0, 0.1 * a.noise)
        base = 1e6 * (0.3 if weak[r] else 1.0) * rnd.uniform(0.6, 1.4)
        if exp == "hsqc":
            if rnd.random() < a.missing * (3 if weak[r] else 0.5):
                continue
            peaks.append([h0, n0, None, base, [("bb", r, ".", ".")]])
            continue
        copied = r in hsqc_at and rnd.random() < a.copied
        for res, atom, c, rel in correlations(exp, r, shifts):
            if rnd.random() < a.missing * (3 if weak[r] else 0.6) * (1.5 if abs(rel) < 0.5 else 1):
                continue
            h, n = h0 + rnd.gauss(0, 0.004 * a.noise), n0 + rnd.gauss(0, 0.04 * a.noise)
            if copied:
                h, n = hsqc_at[r]
            peaks.append([h, n, c + off[2] + rnd.gauss(0, 0.1 * a.noise),
                          base * rel * rnd.uniform(0.7, 1.3), [("bb", r, res, atom)]])
        if rnd.random() < a.ridge:
            h, n = hsqc_at[r] if copied else (h0, n0)
            peaks.append([h, n, ridge + rnd.gauss(0, 0.05), base * rnd.uniform(0.1, 0.3),
                          [("noise", 0, ".", ".")]])
    return peaks


def side_chain_peaks(exp, groups, a, rnd, off):
    peaks = []
    for r, n, h1, h2, one, two in groups:
        carbons = {"hsqc": [None], "hncoca": one, "cbcaconh": two}.get(exp, [])
        for h in (h1, h2):
            hh = h + off[0] + rnd.gauss(0, 0.01 * a.noise)
            nn = n + off[1] + rnd.gauss(0, 0.1 * a.noise)
            for c in carbons:
                if exp != "hsqc" and rnd.random() < a.missing * 2:
                    continue
                cc = None if c is None else c + off[2] + rnd.gauss(0, 0.1 * a.noise)
                peaks.append([hh, nn, cc, rnd.uniform(0.3, 0.6) * 1e6, [("sc", r, ".", ".")]])
    return peaks


def artefacts(exp, peaks, a, rnd):
    out = []
    strips = [p for p in peaks if p[4][0][0] == "bb"]
    carbon = (170, 180) if exp in ("hnco", "hncaco") else (15, 70)
    for k in range(int(len(peaks) * a.extra)):
        c = None if exp == "hsqc" else rnd.uniform(*carbon)
        sign = rnd.choice([1, -1]) if exp == "hncacb" else 1
        if k % 2 or exp == "hsqc" or not strips:
            h, n = rnd.uniform(6.5, 10), rnd.uniform(104, 132)
            height = rnd.uniform(0.05, 0.4) * 1e6
        else:  # a weak peak in a real amide's strip
            p = rnd.choice(strips)
            h, n = p[0] + rnd.gauss(0, 0.004), p[1] + rnd.gauss(0, 0.04)
            height = rnd.uniform(0.05, 0.25) * abs(p[3])
        out.append([h, n, c, sign * height, [("noise", 0, ".", ".")]])
    return out


def merge(peaks, p_merge, rnd):
    """Peaks closer than the resolution and of one sign become one peak (height-weighted)."""
    if p_merge <= 0:
        return peaks
    peaks = sorted(peaks, key=lambda p: p[1])
    gone = set()
    for i, p in enumerate(peaks):
        if i in gone:
            continue
        for j in range(i + 1, len(peaks)):
            q = peaks[j]
            if q[1] - p[1] > RESOLUTION[1]:
                break
            if j in gone or (p[3] > 0) != (q[3] > 0) or abs(q[0] - p[0]) > RESOLUTION[0]:
                continue
            if p[2] is not None and abs(q[2] - p[2]) > RESOLUTION[2]:
                continue
            if rnd.random() >= p_merge:
                continue
            wp, wq = abs(p[3]), abs(q[3])
            avg = lambda x, y: (x * wp + y * wq) / (wp + wq)  # noqa: E731
            p[0], p[1] = avg(p[0], q[0]), avg(p[1], q[1])
            if p[2] is not None:
                p[2] = avg(p[2], q[2])
            p[3] += q[3]
            p[4] += q[4]
            gone.add(j)
    return [p for i, p in enumerate(peaks) if i not in gone]


def simulate(seq, shifts, a):
    """{experiment: [[H, N, C or None, intensity, [(kind, H_res, C_res, C_atom), ...]], ...]}"""
    rnd = random.Random(a.seed)
    weak = {r: rnd.random() < 0.15 for r in range(1, len(seq) + 1)}
    groups = nh2_groups(seq, shifts, rnd) if a.nh2 else []
    lists, hsqc_at = {}, {}
    exps = a.experiments.split(",")
    for exp in sorted(exps, key=lambda e: e != "hsqc"):  # the HSQC first: 3D lists may copy it
        off = [0.0, 0.0, 0.0]
        if exp != "hsqc":
            off = [rnd.gauss(0, sd * a.offset) for sd in (0.01, 0.1, 0.1)]
        peaks = backbone_peaks(exp, seq, shifts, a, rnd, weak, hsqc_at, off)
        peaks += side_chain_peaks(exp, groups, a, rnd, off)
        peaks += artefacts(exp, peaks, a, rnd)
        peaks = merge(peaks, a.merged, rnd)
        peaks.sort(key=lambda p: -p[1])
        if exp == "hsqc":  # to 0.001 ppm as Sparky writes them, so that copies are exact
            for p in peaks:
                p[0], p[1] = round(p[0], 3), round(p[1], 3)
            hsqc_at = {t[1]: (p[0], p[1]) for p in peaks for t in p[4] if t[0] == "bb"}
        lists[exp] = peaks
    return {e: lists[e] for e in exps}


def sparky_row(exp, p, volume):
    h, n, c, inten = p[:4]
    value = "%14.4e ga" % inten if volume else "%12d" % inten
    if exp == "hsqc":
        return "%17s %10.3f %10.3f %s \n" % ("?-?", n, h, value)
    if exp in ("hnca", "hncacb"):
        return "%17s %10.3f %10.3f %10.3f %s \n" % ("?-?-?", c, n, h, value)
    return "%17s %10.3f %10.3f %10.3f %s \n" % ("?-?-?", n, c, h, value)


def write_sparky(out, lists, volume):
    os.makedirs(os.path.join(out, "sparky"), exist_ok=True)
    for exp, peaks in lists.items():
        with open(os.path.join(out, "sparky", exp + ".list"), "w") as f:
            column = "Volume" if volume else "Data Height"
            axes = "         w1         w2" + ("" if exp == "hsqc" else "         w3")
            f.write("      Assignment%s   %s \n\n" % (axes, column))
            for p in peaks:
                f.write(sparky_row(exp, p, volume))


def nef_spectrum(exp, peaks, volume):
    code, kind = NEF_TYPE[exp]
    dims = [("1H", 600.13, 4.25, 10.1), ("15N", 60.810644, 33.5, 134)]
    if exp != "hsqc":
        width, first = ((14, 182) if exp in ("hnco", "hncaco") else (60, 74.5))
        dims.append(("13C", 150.90241, width, first))
    out = ["   save_nef_nmr_spectrum_%s\n" % exp,
           "      _nef_nmr_spectrum.sf_category nef_nmr_spectrum",
           "      _nef_nmr_spectrum.sf_framecode nef_nmr_spectrum_%s" % exp,
           "      _nef_nmr_spectrum.num_dimensions %d" % len(dims),
           "      _nef_nmr_spectrum.chemical_shift_list nef_chemical_shift_list_default",
           "      _nef_nmr_spectrum.experiment_classification %s" % code,
           "      _nef_nmr_spectrum.experiment_type %s\n" % kind, "      loop_"]
    out += ["         _nef_spectrum_dimension." + t for t in
            ("dimension_id", "axis_unit", "axis_code", "spectrometer_frequency", "spectral_width",
             "value_first_point", "folding", "absolute_peak_positions", "is_acquisition")]
    out.append("")
    for k, (axis, freq, width, first) in enumerate(dims, 1):
        out.append("         %d ppm %s %s %s %s circular true %s" %
                   (k, axis, freq, width, first, "true" if k == 1 else "false"))
    out += ["      stop_\n", "      loop_"]
    out += ["         _nef_spectrum_dimension_transfer." + t for t in
            ("dimension_1", "dimension_2", "transfer_type", "is_indirect")]
    out += ["", "         1 2 onebond false", "      stop_\n", "      loop_"]
    cols = ["index", "peak_id", "volume", "height"]
    for k in range(1, len(dims) + 1):
        cols += ["position_%d" % k, "chain_code_%d" % k, "sequence_code_%d" % k,
                 "residue_name_%d" % k, "atom_name_%d" % k]
    out += ["         _nef_peak." + c for c in cols]
    out.append("")
    for k, p in enumerate(peaks, 1):
        inten = "%.1f" % p[3]
        row = [str(k), str(k), inten if volume else ".", "." if volume else inten]
        for x in (p[0], p[1], p[2])[:len(dims)]:
            row += ["%.6f" % x, ".", ".", ".", "."]
        out.append("         " + " ".join(row))
    out += ["      stop_", "   save_\n"]
    return "\n".join(out) + "\n"


def write_nef(out, seq, lists, volume, name):
    text = ["data_nef_%s\n" % name, "   save_nef_nmr_meta_data\n",
            "      _nef_nmr_meta_data.sf_category nef_nmr_meta_data",
            "      _nef_nmr_meta_data.sf_framecode nef_nmr_meta_data",
            "      _nef_nmr_meta_data.format_name nmr_exchange_format",
            "      _nef_nmr_meta_data.format_version 1.1",
            "      _nef_nmr_meta_data.program_name peak-simulation",
            "      _nef_nmr_meta_data.program_version 1.0",
            "   save_\n", "   save_nef_molecular_system\n",
            "      _nef_molecular_system.sf_category nef_molecular_system",
            "      _nef_molecular_system.sf_framecode nef_molecular_system\n", "      loop_"]
    text += ["         _nef_sequence." + t for t in
             ("index", "chain_code", "sequence_code", "residue_name", "linking")]
    text.append("")
    for i, code in enumerate(seq, 1):
        link = "start" if i == 1 else "end" if i == len(seq) else "middle"
        text.append("         %d A %d %s %s" % (i, i, THREE[code], link))
    text += ["      stop_", "   save_\n"]
    body = "\n".join(text) + "\n" + "".join(nef_spectrum(e, p, volume) for e, p in lists.items())
    with open(os.path.join(out, "peaks.nef"), "w") as f:
        f.write(body)


def write_key(out, lists):
    key = ["experiment\tpeak_id\tindex\tkind\tH_res\tC_res\tC_atom"]
    for exp, peaks in lists.items():
        for k, p in enumerate(peaks, 1):
            for kind, r, cres, catom in p[4]:
                key.append("%s\t%d\t%d\t%s\t%s\t%s\t%s" % (exp, k, k, kind, r if kind != "noise"
                                                           else ".", cres, catom))
    with open(os.path.join(out, "key.tsv"), "w") as f:
        f.write("\n".join(key) + "\n")


def arguments(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("star")
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--noise", type=float, default=1.0)
    ap.add_argument("--missing", type=float, default=0.05)
    ap.add_argument("--extra", type=float, default=0.05)
    ap.add_argument("--experiments", default="hsqc,hnca,hncoca,hncacb,cbcaconh")
    ap.add_argument("--nh2", action="store_true", help="side-chain NH2 pairs")
    ap.add_argument("--offset", type=float, default=0.0)
    ap.add_argument("--ridge", type=float, default=0.0)
    ap.add_argument("--merged", type=float, default=0.0)
    ap.add_argument("--copied", type=float, default=0.0)
    ap.add_argument("--volume", action="store_true")
    ap.add_argument("--residues", default=None)
    ap.add_argument("--formats", default="sparky,nef")
    a = ap.parse_args(argv)
    for e in a.experiments.split(","):
        if e not in EXPERIMENTS:
            ap.error("unknown experiment %r (one of %s)" % (e, ", ".join(EXPERIMENTS)))
    return a


def main(argv=None):
    a = arguments(argv)
    seq, shifts = read_star(a.star)
    if a.residues:
        seq, shifts = window(seq, shifts, a.residues)
    lists = simulate(seq, shifts, a)
    os.makedirs(a.out, exist_ok=True)
    with open(os.path.join(a.out, "seq.fasta"), "w") as f:
        f.write(">simulated from %s\n%s\n" % (os.path.basename(a.star), seq))
    formats = a.formats.split(",")
    if "sparky" in formats:
        write_sparky(a.out, lists, a.volume)
    if "nef" in formats:
        name = re.sub(r"\W", "_", os.path.splitext(os.path.basename(a.star))[0])
        write_nef(a.out, seq, lists, a.volume, name)
    write_key(a.out, lists)


if __name__ == "__main__":
    main()
