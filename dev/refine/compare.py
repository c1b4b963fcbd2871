#!/usr/bin/env python3
"""The refinement measured on cases of the accuracy benchmark after `bench/accuracy/run
--pipeline ensemble` (which refines by default): residues right and strong-set precision of the
consensus of the runs themselves against that of the refined runs, the truth's log-likelihood
ratio against the best found, and residues right by margin band of refinement.tsv.

Usage: dev/refine/compare.py WORK_DIR [BIN_DIR]
"""
import glob
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench", "accuracy"))
import scoring  # noqa: E402

BANDS = [(0, 0.001), (0.001, 2), (2, 5), (5, 10), (10, float("inf"))]


def truth_file(prep, path, nres, nshift):
    """Every residue given the record most of whose peaks are its own, if any."""
    best = {}
    for (s, rec), r in prep.true_residue.items():
        if s == 1 and r > 0 and len(prep.records[(s, rec)]) > best.get(r, (0, 0))[1]:
            best[r] = (rec, len(prep.records[(s, rec)]))
    with open(path, "w") as out:
        for r in range(1, nres + 1):
            rec = best.get(r, (0, 0))[0]
            out.write("%2s%4d%4d%s\r\n" % (prep.code[r], r, rec, "%8.1f" % 0.0 * nshift))


def main():
    work = sys.argv[1]
    bin_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "release", "bin")
    print("| case | residues | right: runs' consensus | right: refined | strong right: runs "
          "| strong right: refined | truth - best (log-lik) |")
    print("|---|---|---|---|---|---|---|")
    bands = {b: [0, 0] for b in BANDS}
    for case in sorted(os.listdir(work)):
        prepared = os.path.join(work, case, "prepared")
        ens = os.path.join(prepared, "ensemble")
        if not os.path.exists(os.path.join(ens, "refined", "refinement.tsv")):
            continue
        prep = scoring.Prepared(prepared, os.path.join(work, case, "lists", "key.tsv"))
        runs = sorted(glob.glob(os.path.join(ens, "run-*", "rslt_*.txt")))
        raw = os.path.join(ens, "raw.csv")
        with open(raw, "w") as out:
            subprocess.run([os.path.join(bin_dir, "xpassign-consensus"), "--csv"] + runs,
                           stdout=out, check=True)
        a = scoring.score_consensus(prep, raw)
        b = scoring.score_consensus(prep, os.path.join(ens, "consensus.csv"))
        nres = len(prep.code)
        nshift = int(open(os.path.join(prepared, "set1.txt")).readline().split()[1])
        truth = os.path.join(ens, "truth.txt")
        truth_file(prep, truth, nres, nshift)
        refined = sorted(glob.glob(os.path.join(ens, "refined", "run-*", "rslt_*.txt")))
        scored = subprocess.run([os.path.join(bin_dir, "xpassign-refine"), "--score", prepared,
                                 truth] + refined, capture_output=True, text=True)
        if scored.returncode != 0:
            sys.exit(scored.stderr)
        values = [float(line.split("\t")[1]) for line in scored.stdout.splitlines()]
        # The best assignment itself (the files are samples around it): the ensemble's line.
        for line in open(os.path.join(work, case, "ensemble.log")):
            if "best log-likelihood ratio" in line:
                values.append(float(line.split("ratio ")[1].split(")")[0]))
        n = len(prep.observable)
        print("| %s | %d | %d (%.0f%%) | %d (%.0f%%) | %d/%d | %d/%d | %.1f |" % (
            case, n, a["right"], 100.0 * a["right"] / n, b["right"], 100.0 * b["right"] / n,
            a["strong_right"], a["strong"], b["strong_right"], b["strong"],
            values[0] - max(values[1:])))
        right = prep.right_records()
        rows = scoring.read_tables(os.path.join(ens, "refined", "refinement.tsv"))[0]
        for row in rows:
            rec = int(row["record"])
            if rec == 0:
                continue
            m = float(row["margin"])
            ok = right.get(int(row["residue"]), {}).get(1) == rec
            for lo, hi in BANDS:
                if lo <= m < hi:
                    bands[(lo, hi)][0] += ok
                    bands[(lo, hi)][1] += 1
    print("\n| margin | residues | right |\n|---|---|---|")
    for (lo, hi), (ok, n) in bands.items():
        print("| %g-%g | %d | %s |" % (lo, hi, n, "%d (%.0f%%)" % (ok, 100.0 * ok / n) if n else "-"))


if __name__ == "__main__":
    main()
