#!/usr/bin/env python3
"""Runs xpassign-prepare (and with --assign the whole xpassign-assign job) on every variant that
dev/realdata/variants.py wrote, and scores each against its truth.

Usage: measure.py VARIANTS_DIR [--bin DIR] [--assign] [--jobs N] [--quick] [NAME...]

Prints per variant: the exit status (and the error line when it failed), the warnings of
prepare, the spin systems built right (bench/accuracy/scoring.py) and, with --assign, the
residues the consensus puts right and the strong cells right.
"""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench", "accuracy"))
import scoring  # noqa: E402


def run(cmd, cwd):
    done = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return done.returncode, done.stdout, done.stderr


def find(folder, name):
    for base, _, files in os.walk(folder):
        if name in files:
            return os.path.join(base, name)
    return None


def measure(a, name):
    folder = os.path.join(a.dir, name)
    args = open(os.path.join(folder, "args")).read().split()
    out = os.path.join(folder, "job" if a.assign else "prepared")
    shutil.rmtree(out, ignore_errors=True)
    if a.assign:
        cmd = [os.path.join(a.bin, "xpassign-assign"), "--out", out, "--jobs", str(a.jobs)]
        cmd += ["--quick"] if a.quick else []
    else:
        cmd = [os.path.join(a.bin, "xpassign-prepare"), "--out", out]
    status, stdout, stderr = run(cmd + args, folder)
    line = "%-12s exit %d" % (name, status)
    if status != 0:
        return line + ": " + stderr.strip().split("\n")[-1]
    prepared = os.path.dirname(find(out, "mapping.tsv"))
    report = open(os.path.join(prepared, "report.txt")).read()
    warnings = sum(1 for w in report.split("\n") if w.startswith("warning"))
    prep = scoring.Prepared(prepared, os.path.join(folder, "key.tsv"))
    p = scoring.score_prepare(prep)
    line += "  built right %3d of %3d observable (%d records; split %d, lost %d, neighbour %d, " \
            "ca swaps %d, noise %d)  warnings %d" % (
                p["built_right"], p["observable"], p["records"], p["split"], p["lost"],
                p["neighbour_peaks"], p["ca_i_i1_swap"], p["noise_in"], warnings)
    if a.assign:
        c = scoring.score_consensus(prep, find(out, "consensus.csv"))
        line += "\n%-12s residues right %d of %d (%.0f%%), strong %d right %d" % (
            "", c["right"], p["observable"], 100.0 * c["right"] / max(1, p["observable"]),
            c["strong"], c["strong_right"])
    return line


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("dir")
    ap.add_argument("names", nargs="*")
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "release", "bin"))
    ap.add_argument("--assign", action="store_true")
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--jobs", type=int, default=3)
    a = ap.parse_intermixed_args()
    a.dir, a.bin = os.path.abspath(a.dir), os.path.abspath(a.bin)
    names = a.names or sorted(n for n in os.listdir(a.dir)
                              if os.path.exists(os.path.join(a.dir, n, "args")))
    for name in names:
        print(measure(a, name), flush=True)


if __name__ == "__main__":
    main()
