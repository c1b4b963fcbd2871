#!/usr/bin/env python3
"""Fits the consensus confidence (a logistic model of the per-residue evidence) to the rows of
features.py, and shows how it is calibrated and what strong set it gives per case.

Usage: fit.py FEATURES.tsv... [--threshold T] [--coef c0,c1,...]
With --coef the given coefficients are evaluated instead of fitted (as consensus.cpp holds them).
"""
import argparse
import csv
import math
from collections import defaultdict

NAMES = ["bias", "agree", "all_agree", "bad_share", "no_links", "alternatives", "tie",
         "margin_to_2", "margin_2_to_6", "no_margin"]


def features(r):
    """As the consensus computes them (src/consensus/consensus.cpp, confidence())."""
    links, bad, alt = r["nlink"], r["nbad"], r["nalt"]
    m = r["margin"]
    has = m >= 0
    return [1.0, r["agree"], 1.0 if r["agree"] >= 0.999 else 0.0,
            bad / links if links else 0.0, 1.0 if links == 0 else 0.0,
            1.0 if alt > 0 else 0.0, 1.0 if has and m < 0.5 else 0.0,
            min(m, 2.0) if has else 0.0, min(max(m - 2.0, 0.0), 4.0) if has else 0.0,
            0.0 if has else 1.0]


def read(paths):
    rows = []
    for path in paths:
        for r in csv.DictReader(open(path), delimiter="\t"):
            for k in ("right", "nlink", "nbad", "nalt", "stretch"):
                r[k] = int(r[k])
            r["agree"] = float(r["agree"])
            r["margin"] = -1.0 if r["margin"] in ("", ".") else float(r["margin"])
            r["freq_ok"] = r["agree"] >= 0.8
            r["x"] = features(r)
            rows.append(r)
    return rows


def predict(w, x):
    z = sum(a * b for a, b in zip(w, x))
    return 1.0 / (1.0 + math.exp(-max(-30.0, min(30.0, z))))


def fit(rows, ridge=1.0, steps=300):
    """Newton's method on the penalised log-likelihood (small ridge keeps rare features sane)."""
    n = len(NAMES)
    w = [0.0] * n
    for _ in range(steps):
        g = [0.0] * n
        h = [[0.0] * n for _ in range(n)]
        for r in rows:
            p = predict(w, r["x"])
            for i in range(n):
                g[i] += (r["right"] - p) * r["x"][i]
                for j in range(n):
                    h[i][j] += p * (1 - p) * r["x"][i] * r["x"][j]
        for i in range(1, n):
            g[i] -= ridge * w[i]
            h[i][i] += ridge
        step = solve(h, g)
        w = [a + b for a, b in zip(w, step)]
        if max(abs(s) for s in step) < 1e-8:
            break
    return w


def solve(a, b):
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        if abs(m[c][c]) < 1e-12:
            continue
        for r in range(n):
            if r != c:
                f = m[r][c] / m[c][c]
                m[r] = [x - f * y for x, y in zip(m[r], m[c])]
    return [m[i][n] / m[i][i] if abs(m[i][i]) > 1e-12 else 0.0 for i in range(n)]


EDGES = [0, 0.2, 0.4, 0.55, 0.7, 0.8, 0.88, 0.94, 0.97, 0.99, 1.01]


def knots(rows, w):
    """The model's value against the share right, per bin, made increasing (adjacent bins that
    decrease are pooled): the table the consensus maps the model's value through."""
    pools = []
    for lo, hi in zip(EDGES, EDGES[1:]):
        sel = [predict(w, r["x"]) for r in rows if lo <= predict(w, r["x"]) < hi]
        right = [r["right"] for r in rows if lo <= predict(w, r["x"]) < hi]
        if sel:
            pools.append([sum(sel), sum(right), len(sel)])
    merged = []
    for p in pools:
        merged.append(p)
        while len(merged) > 1 and merged[-2][1] / merged[-2][2] >= merged[-1][1] / merged[-1][2]:
            b = merged.pop()
            merged[-1] = [merged[-1][0] + b[0], merged[-1][1] + b[1], merged[-1][2] + b[2]]
    return [(p[0] / p[2], p[1] / p[2]) for p in merged]


def mapped(table, p):
    if p <= table[0][0]:
        return table[0][1] * p / table[0][0] if table[0][0] > 0 else table[0][1]
    for (x0, y0), (x1, y1) in zip(table, table[1:]):
        if p <= x1:
            return y0 + (y1 - y0) * (p - x0) / (x1 - x0)
    x0, y0 = table[-1]
    return y0 + (1 - y0) * (p - x0) / (1 - x0) if x0 < 1 else y0


def report(rows, w, threshold):
    bins = [(0, 0.5), (0.5, 0.7), (0.7, 0.8), (0.8, 0.9), (0.9, 0.95), (0.95, 0.98), (0.98, 1.01)]
    print("| confidence | residues | mean confidence | share right |\n|---|---|---|---|")
    for lo, hi in bins:
        sel = [r for r in rows if lo <= predict(w, r["x"]) < hi]
        if sel:
            print("| %.2f-%.2f | %d | %.3f | %.3f |" % (lo, min(hi, 1), len(sel),
                  sum(predict(w, r["x"]) for r in sel) / len(sel),
                  sum(r["right"] for r in sel) / len(sel)))
    print("\n| case | residues placed | right | strong (old: freq >= 0.8) | strong (new) |")
    print("|---|---|---|---|---|")
    per = defaultdict(list)
    for r in rows:
        per[r["case"]].append(r)
    worst = 1.0
    for case, rs in sorted(per.items()):
        old = [r for r in rs if r["freq_ok"]]
        new = [r for r in old if predict(w, r["x"]) >= threshold]
        share = sum(r["right"] for r in new) / len(new) if new else 1.0
        worst = min(worst, share)
        print("| %s | %d | %d | %d, %d right | %d, %d right (%.1f%%) |" % (
            case, len(rs), sum(r["right"] for r in rs), len(old), sum(r["right"] for r in old),
            len(new), sum(r["right"] for r in new), 100 * share))
    print("\nworst strong-set share right: %.3f" % worst)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("features", nargs="+")
    ap.add_argument("--threshold", type=float, default=0.9)
    ap.add_argument("--coef")
    ap.add_argument("--holdout", action="store_true", help="fit without each case in turn")
    args = ap.parse_args()
    rows = read(args.features)
    w = [float(c) for c in args.coef.split(",")] if args.coef else fit(rows)
    print("coefficients: " + ", ".join("%s %.4f" % (n, c) for n, c in zip(NAMES, w)))
    print("as C++: {" + ", ".join("%.4f" % c for c in w) + "}\n")
    table = knots(rows, w)
    print("knots (model, share right): {" +
          ", ".join("{%.4f, %.4f}" % k for k in table) + "}")
    for r in rows:
        r["p"] = mapped(table, predict(w, r["x"]))
    print_calibration(rows)
    report(rows, w, args.threshold)
    if args.holdout:
        cases = sorted({r["case"] for r in rows})
        held = []
        for case in cases:
            wc = fit([r for r in rows if r["case"] != case])
            for r in rows:
                if r["case"] == case:
                    held.append(dict(r, x=r["x"], p=predict(wc, r["x"])))
        print("\nheld out (each case scored by a fit without it):")
        report_held(held, args.threshold)


def print_calibration(rows):
    bins = [(0, 0.5), (0.5, 0.7), (0.7, 0.8), (0.8, 0.9), (0.9, 0.95), (0.95, 0.98), (0.98, 1.01)]
    print("\nmapped through the knots:\n| confidence | residues | mean confidence | share right |")
    print("|---|---|---|---|")
    for lo, hi in bins:
        sel = [r for r in rows if lo <= r["p"] < hi]
        if sel:
            print("| %.2f-%.2f | %d | %.3f | %.3f |" % (lo, min(hi, 1), len(sel),
                  sum(r["p"] for r in sel) / len(sel), sum(r["right"] for r in sel) / len(sel)))
    print()


def report_held(rows, threshold):
    per = defaultdict(list)
    for r in rows:
        per[r["case"]].append(r)
    for case, rs in sorted(per.items()):
        new = [r for r in rs if r["freq_ok"] and r["p"] >= threshold]
        print("  %s: strong %d, right %d" % (case, len(new), sum(r["right"] for r in new)))


if __name__ == "__main__":
    main()
