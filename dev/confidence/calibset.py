#!/usr/bin/env python3
"""The calibration set of the consensus confidence: simulated cases broader than the accuracy
benchmark's (eight proteins, windows of the large ones, other seeds; clean, noisy, hard, copied
positions, with and without CB), each run through the default pipeline (xpassign-assign), split
into a fit half and a held-out half so that the figures shown are measured on cases the fit
never saw.

Usage: calibset.py list
       calibset.py run [--jobs N] [--bin DIR] [--work DIR] [--redo] [NAME-PREFIX...]
       calibset.py features [--bin DIR] [--work DIR] [--reconsensus] [--raw] [NAME-PREFIX...]
           > rows.tsv

run      simulates and runs the cases not yet done (WORK/NAME/{lists,assigned,done})
features one row per residue the consensus gives a record in every set: the case, its half
         (fit or held), whether its lists show CB, right (0/1), and the consensus's columns;
         --reconsensus forms the consensus again from the stored refined runs with the built
         xpassign-consensus (a change of the consensus measured without running again); --raw
         also the rows of the consensus of the runs before their refinement (case NAME/raw), as
         `xpassign-assign --no-refine` forms it
"""
import argparse
import csv
import glob
import io
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench", "accuracy"))
sys.path.insert(0, os.path.join(ROOT, "dev", "simulate"))
import scoring  # noqa: E402
import simulate  # noqa: E402

SHIFTS = os.path.join(ROOT, "bench", "accuracy", "shifts")
CB = "hsqc,hnca,hncoca,hncacb,cbcaconh"
NOCB = "hsqc,hnca,hncoca"
NOCB_CO = "hsqc,hnca,hncoca,hnco,hncaco"
KINDS = {
    "clean": (CB, ""),
    "noisy": (CB, "--noise 2 --extra 0.1 --nh2 --missing 0.12"),
    "hard": (CB, "--noise 1.5 --offset 2 --ridge 0.1 --missing 0.12 --extra 0.15 --nh2 "
                 "--merged 1"),
    "copied": (CB, "--copied 0.9 --volume --nh2 --offset 1"),
    "mild": (CB, "--noise 1.5 --missing 0.08 --extra 0.05"),
    "nocb": (NOCB, ""),
    "nocb-noisy": (NOCB, "--noise 1.5 --missing 0.08 --extra 0.05"),
    "nocbco": (NOCB_CO, ""),
    "nocbco-noisy": (NOCB_CO, "--noise 1.5 --missing 0.08 --extra 0.05"),
}
# (protein, residue window or "", kinds): the large proteins also as windows, which are quicker
# and give other sequence contexts.
PROTEINS = [
    ("ubiquitin", "", ["clean", "noisy", "hard", "nocb", "nocbco", "nocb-noisy"]),
    ("gb3", "", ["clean", "noisy", "mild", "nocb", "nocb-noisy"]),
    ("tm1442", "", ["clean", "noisy", "hard", "copied", "nocb", "nocbco", "nocbco-noisy"]),
    ("top7", "", ["clean", "noisy", "mild", "nocb", "nocbco"]),
    ("aktm", "", ["clean", "noisy", "copied", "nocb", "nocbco-noisy"]),
    ("sgr145", "", ["clean", "hard", "mild", "nocbco"]),
    ("prolactin", "", ["clean", "noisy", "nocbco"]),
    ("nlpb", "", ["clean", "mild"]),
    ("nlpb", "1-120", ["noisy", "nocb", "nocbco"]),
    ("nlpb", "121-244", ["hard", "nocbco-noisy"]),
    ("prolactin", "1-90", ["mild", "nocb"]),
    ("sgr145", "80-174", ["noisy", "nocb-noisy"]),
]


def cases():
    """(name, protein, window, kind, seed, half): seeds from 101, none the benchmark's; the
    halves alternate within each kind, so both hold every kind and most proteins."""
    out, per_kind = [], {}
    for protein, window, kinds in PROTEINS:
        for kind in kinds:
            n = per_kind.get(kind, 0)
            per_kind[kind] = n + 1
            seed = 101 + len(out)
            name = "%s%s-%s" % (protein, "-" + window if window else "", kind)
            out.append((name, protein, window, kind, seed, "fit" if n % 2 == 0 else "held"))
    return out


def run_case(args, case):
    name, protein, window, kind, seed, _ = case
    folder = os.path.join(args.work, name)
    if os.path.exists(os.path.join(folder, "done")) and not args.redo:
        return
    subprocess.run(["rm", "-rf", folder], check=True)
    experiments, options = KINDS[kind]
    sim = [os.path.join(SHIFTS, protein + ".str"), os.path.join(folder, "lists"),
           "--experiments", experiments, "--seed", str(seed)] + options.split()
    if window:
        sim += ["--residues", window]
    simulate.main(sim)
    lists = os.path.join(folder, "lists")
    inputs = ["--sequence", os.path.join(lists, "seq.fasta")]
    for path in sorted(glob.glob(os.path.join(lists, "sparky", "*.list"))):
        inputs += ["--peaks", "%s=%s" % (os.path.splitext(os.path.basename(path))[0], path)]
    cmd = [os.path.join(args.bin, "xpassign-assign"), "--out", os.path.join(folder, "assigned"),
           "--jobs", str(args.jobs)] + inputs
    with open(os.path.join(folder, "assign.log"), "w") as log:
        done = subprocess.run(cmd, stdout=log, stderr=subprocess.STDOUT)
    if done.returncode not in (0, 1):
        print("%s: xpassign-assign exit %d" % (name, done.returncode), file=sys.stderr)
        return
    open(os.path.join(folder, "done"), "w").close()


def consensus_text(args, folder, raw):
    """consensus.csv as the pipeline wrote it, or formed again from its refined runs (raw: from
    the runs before the refinement, as --no-refine would)."""
    assigned = os.path.join(folder, "assigned")
    if not args.reconsensus and not raw:
        return open(os.path.join(assigned, "consensus.csv")).read()
    files = sorted(glob.glob(os.path.join(assigned, "runs", "refined", "run-*", "rslt_*.txt")))
    if not files or raw:
        files = sorted(glob.glob(os.path.join(assigned, "runs", "run-*", "rslt_*.txt")))
    cmd = [os.path.join(args.bin, "xpassign-consensus"), "--csv", "--prepared",
           os.path.join(assigned, "prepared")] + files
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


COLUMNS = ["agree", "links", "bad", "alternatives", "stretch", "margin", "unrefined", "strong",
           "confidence"]


def features(args, chosen):
    out = csv.writer(sys.stdout, delimiter="\t", lineterminator="\n")
    out.writerow(["case", "half", "cb", "residue", "right", "freq"] + COLUMNS)
    for name, _, _, kind, _, half in chosen:
        folder = os.path.join(args.work, name)
        if not os.path.exists(os.path.join(folder, "done")):
            continue
        prep = scoring.Prepared(os.path.join(folder, "assigned", "prepared"),
                                os.path.join(folder, "lists", "key.tsv"))
        for raw in [False, True] if args.raw else [False]:
            case_rows(out, prep, name + ("/raw" if raw else ""), kind, half,
                      consensus_text(args, folder, raw))


def case_rows(out, prep, name, kind, half, text):
    for row in csv.DictReader(io.StringIO(text)):
        residue = int(row["residue"])
        recs = [int(row["peak%d" % s]) for s in range(1, prep.nsets + 1)]
        if any(r == 0 for r in recs):
            continue
        right = all(prep.true_residue.get((s + 1, r)) == residue for s, r in enumerate(recs))
        freq = min(float(row["freq%d" % s]) for s in range(1, prep.nsets + 1))
        cb = 0 if KINDS[kind][0] != CB else 1
        out.writerow([name, half, cb, residue, int(right), freq] +
                     [row.get(c, "") for c in COLUMNS])


def arguments():
    ap = argparse.ArgumentParser(usage=__doc__.split("\n\n")[1])
    ap.add_argument("command", choices=["list", "run", "features"])
    ap.add_argument("names", nargs="*")
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "release", "bin"))
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "calibration"))
    ap.add_argument("--redo", action="store_true")
    ap.add_argument("--reconsensus", action="store_true")
    ap.add_argument("--raw", action="store_true")
    a = ap.parse_args()
    a.bin, a.work = os.path.abspath(a.bin), os.path.abspath(a.work)
    return a


def main():
    args = arguments()
    chosen = [c for c in cases() if not args.names or any(c[0].startswith(x) for x in args.names)]
    if args.command == "list":
        for c in chosen:
            print("%-28s %-10s seed %3d  %s" % (c[0], c[3], c[4], c[5]))
    elif args.command == "run":
        for c in chosen:
            print("%s ..." % c[0], file=sys.stderr, flush=True)
            run_case(args, c)
    else:
        features(args, chosen)


if __name__ == "__main__":
    main()
