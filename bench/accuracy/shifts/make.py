#!/usr/bin/env python3
"""Writes the backbone (and side-chain NH2) shifts of measured shift files as small NMR-STAR 2.1
files for the accuracy benchmark: make.py OUTDIR NAME=FILE.str ...  (the rows the simulator uses)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "dev", "simulate"))
import simulate  # noqa: E402

ATOMS = ("H", "N", "CA", "CB", "C", "CG", "ND2", "HD21", "HD22", "NE2", "HE21", "HE22")


def main():
    out = sys.argv[1]
    for arg in sys.argv[2:]:
        name, path = arg.split("=", 1)
        seq, shifts = simulate.read_star(path)
        rows = []
        for r in range(1, len(seq) + 1):
            for atom in ATOMS:
                if atom == "CG" and seq[r - 1] != "Q":
                    continue
                if atom in shifts.get(r, {}):
                    rows.append("      %d %d %s %s %.3f" % (len(rows) + 1, r,
                                                         simulate.THREE[seq[r - 1]], atom,
                                                         shifts[r][atom]))
        with open(os.path.join(out, name + ".str"), "w") as f:
            f.write("data_%s\n\n# backbone shifts from %s\n\nsave_sequence\n"
                    "   _Mol_residue_sequence\n;\n%s\n;\nsave_\n\n" % (name, os.path.basename(path),
                                                                   seq))
            f.write("save_assigned_chemical_shifts\n   loop_\n      _Atom_shift_assign_ID\n"
                    "      _Residue_seq_code\n      _Residue_label\n      _Atom_name\n"
                    "      _Chem_shift_value\n\n%s\n   stop_\nsave_\n" % "\n".join(rows))


if __name__ == "__main__":
    main()
