#!/usr/bin/env python3
"""Whole-program time of several builds on the same cases, measured interleaved: every round runs
each program once on each case (the programs' order turns from round to round), so a change of
the machine's load falls on all of them alike. Prints, per case and program, the wall seconds
(least / median / most over the rounds) and, for every program after the first, the ratio of the
first program's time to its time within each round (least / median / most). Checks first that
every program writes the same bytes as the first (files, screen, error stream, status).

Usage: python3 bench/literal_ratio.py [--rounds N] [--cpu K] [--work DIR]
                                      PROGRAM... -- [CASE...]

A case is a folder with answers.txt and the files it names. Without cases: the large load cases
(bench/make_load_case.py, seed 5, 100 steps: 300 residues x 3 data sets, 400 x 4, 500 x 6) and
the hard case with 200 steps of 40000 attempts, made in DIR (default build/ratio). With --cpu
every program is pinned to CPU K (taskset).

    python3 bench/literal_ratio.py build/bench/bench/literal_program build/release/bin/xpassign --
"""
import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOAD_CASES = [(300, 3), (400, 4), (500, 6)]


def default_cases(work):
    cases = []
    for nres, nsets in LOAD_CASES:
        out = os.path.join(work, f"load-{nres}x{nsets}")
        if not os.path.exists(os.path.join(out, "answers.txt")):
            subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_load_case.py"), out,
                            "--residues", str(nres), "--sets", str(nsets), "--seed", "5",
                            "--steps", "100"], check=True)
        cases.append(out)
    hard = os.path.join(work, "hard-200x40000")
    if not os.path.exists(hard):
        shutil.copytree(os.path.join(ROOT, "bench", "hard_case"), hard)
        path = os.path.join(hard, "answers.txt")
        text = open(path).read().replace("\n1000 40000\n", "\n200 40000\n")
        open(path, "w").write(text)
    cases.append(hard)
    return cases


def run(program, case, scratch, cpu):
    """Runs program on a fresh copy of case in scratch; returns the wall seconds."""
    shutil.rmtree(scratch, ignore_errors=True)
    shutil.copytree(case, scratch)
    command = [os.path.abspath(program)]
    if cpu is not None:
        command = ["taskset", "-c", str(cpu)] + command
    with open(os.path.join(scratch, "answers.txt"), "rb") as answers, \
            open(os.path.join(scratch, "screen.out"), "wb") as out, \
            open(os.path.join(scratch, "screen.err"), "wb") as err:
        start = time.perf_counter()
        status = subprocess.run(command, stdin=answers, stdout=out, stderr=err,
                                cwd=scratch).returncode
        seconds = time.perf_counter() - start
    open(os.path.join(scratch, "status.out"), "w").write(f"{status}\n")
    return seconds


def same_tree(a, b):
    cmp = filecmp.dircmp(a, b)
    if cmp.left_only or cmp.right_only or cmp.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, cmp.common_files, shallow=False)
    return not mismatch and not errors and all(
        same_tree(os.path.join(a, d), os.path.join(b, d)) for d in cmp.common_dirs)


def spread(values, fmt):
    return " / ".join(fmt % v for v in (min(values), statistics.median(values), max(values)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--cpu", type=int)
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "ratio"))
    ap.add_argument("rest", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    if "--" not in args.rest:
        ap.error("give the programs, then --, then the cases (or none)")
    split = args.rest.index("--")
    programs, cases = args.rest[:split], args.rest[split + 1:]
    if not programs:
        ap.error("no program")
    os.makedirs(args.work, exist_ok=True)
    cases = cases or default_cases(args.work)
    scratch = [os.path.join(args.work, f"run{i}") for i in range(len(programs))]
    times = {(c, p): [] for c in cases for p in range(len(programs))}
    for r in range(args.rounds):
        for case in cases:
            order = [(r + k) % len(programs) for k in range(len(programs))]
            for p in order:
                times[case, p].append(run(programs[p], case, scratch[p], args.cpu))
            if r == 0:
                for p in range(1, len(programs)):
                    if not same_tree(scratch[0], scratch[p]):
                        sys.exit(f"DIFFERENT: {programs[p]} on {case}")
    print(f"{args.rounds} interleaved rounds; seconds least / median / most; ratio = "
          f"{programs[0]} / program, per round")
    for case in cases:
        print(os.path.basename(os.path.normpath(case)))
        base = times[case, 0]
        for p, program in enumerate(programs):
            line = f"  {program}: {spread(times[case, p], '%.3f')} s"
            if p > 0:
                ratios = [b / t for b, t in zip(base, times[case, p])]
                line += f", ratio {spread(ratios, '%.2f')}"
            print(line)


if __name__ == "__main__":
    main()
