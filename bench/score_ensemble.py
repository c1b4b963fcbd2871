#!/usr/bin/env python3
"""Scores an ensemble's runs against the true assignment, round by round.

Usage: python3 bench/score_ensemble.py ENSEMBLE_DIR KEY

For DIR itself (one round) or each DIR/round-K: the mean fraction of true crosspeaks that single
runs put on their own residue; the same for the consensus (the crosspeak most runs gave, ties to
the smaller number); and the strong cells (consensus not 0, given by at least 4 in 5 runs): how
many, and how many of them are right.
"""
import glob
import os
import sys
from collections import Counter


def read_key(path):
    truth, nshift = {}, 0
    for line in open(path):
        if line.startswith("# nres"):
            nshift = int(line.split()[6])
        if line.startswith("#") or not line.strip():
            continue
        s, p, r = (int(w) for w in line.split()[:3])
        if r > 0:
            truth[(s, r)] = p
    return truth, nshift


def read_result(path, nspec, nshift):
    cells = {}
    width = 4 + 8 * nshift
    for line in open(path, newline=""):
        line = line.rstrip("\r\n")
        if line[1:2] == "Z":
            continue
        r = int(line[2:6])
        for s in range(1, nspec + 1):
            cells[(s, r)] = abs(int(line[6 + (s - 1) * width:10 + (s - 1) * width]))
    return cells


def score(folder, truth, nspec, nshift):
    files = sorted(glob.glob(os.path.join(folder, "run-*", "rslt_*.txt")))
    runs = [read_result(f, nspec, nshift) for f in files]
    per_run = [sum(run.get(c) == p for c, p in truth.items()) / len(truth) for run in runs]
    counts = {}
    for run in runs:
        for c, p in run.items():
            counts.setdefault(c, Counter())[p] += 1
    right = strong = strong_right = 0
    for c, counter in counts.items():
        best = min(counter, key=lambda p: (-counter[p], p))
        right += truth.get(c) == best
        if best != 0 and 5 * counter[best] >= 4 * len(runs):
            strong += 1
            strong_right += truth.get(c) == best
    return len(runs), sum(per_run) / len(per_run), right / len(truth), strong, strong_right


def main():
    folder, key = sys.argv[1], sys.argv[2]
    truth, nshift = read_key(key)
    nspec = max(s for s, _ in truth)
    rounds = sorted(glob.glob(os.path.join(folder, "round-*")), key=lambda d: int(d.split("-")[-1]))
    print("round | result files | single runs right | consensus right | strong | strong right")
    print("---|---|---|---|---|---")
    for k, d in enumerate(rounds or [folder], start=1):
        n, single, cons, strong, sright = score(d, truth, nspec, nshift)
        print(f"{k} | {n} | {100 * single:.1f}% | {100 * cons:.1f}% | {strong} | "
              f"{sright} ({100 * sright / max(strong, 1):.1f}%)")


if __name__ == "__main__":
    main()
