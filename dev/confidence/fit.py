#!/usr/bin/env python3
"""Fits the consensus confidence (a logistic model of the per-residue evidence, then a table that
maps its value onto the share right) on the fit half of the calibration set, and shows, on the
held-out half, how well every bin's value matches its share right and what strong set each case
gets.

Usage: fit.py ROWS.tsv [--coef C;...] [--knots K;...] [--strong T] [--all] [--swap]
              [--write CONSENSUS_CPP]
ROWS.tsv is what `calibset.py features --raw` prints. Lists with and without CB get a model
each, after a refinement and of the runs alone. With --coef (and --knots) the given models are evaluated instead of fitted, as consensus.cpp
holds them (in the order of GROUPS, separated by ';': c0,c1,... and x0:y0,x1:y1,...); --strong T
is the confidence a strong residue needs (default that of consensus.h); --all also lists the
cases of the fit half; --swap fits on the held-out half and checks on the fit half (how
much the figures depend on the split); --write puts the fitted models and the held-out bins into the source.
"""
import argparse
import csv
import math
import re
from collections import defaultdict

NAMES = ["bias", "agree", "all_agree", "unrefined", "no_unrefined", "unrefined_none",
         "bad_share", "no_links", "alternatives", "tie", "margin_to_2", "margin_2_to_6",
         "margin_6_to_20", "no_margin", "stretch_below_4", "stretch_below_long", "stretch",
         "all_agree_below_long"]
# A model each for lists with and without CB, after a refinement (its margins known) and of the
# runs alone: (cb, refined, the name of its constants in consensus.cpp).
GROUPS = [(1, True, "WithCb"), (0, True, "WithoutCb"), (1, False, "WithCbUnrefined"),
          (0, False, "WithoutCbUnrefined")]


def group(r):
    return (r["cb"], r["margin"] >= 0)
LONG_STRETCH = 10  # kLongStretchWithoutCb
STRONG_CONFIDENCE = 0.95  # kStrongConfidence
STRONG_STRETCH_WITHOUT_CB = 0  # the stretch a strong residue needs without CB (none)
STRONG_UNREFINED_WITH_CB = 0.3  # kDecidedRawAgreeWithCb


def features(r):
    """As the consensus computes them (src/consensus/consensus.cpp, model_features())."""
    m = r["margin"]
    has = m >= 0
    u = r["unrefined"]
    links, s = r["links"], r["stretch"]
    all_agree = 1.0 if r["agree"] >= 0.999 else 0.0
    below_long = 1.0 if s < LONG_STRETCH else 0.0
    return [1.0, r["agree"], all_agree,
            u if u >= 0 else 0.0, 0.0 if u >= 0 else 1.0, 1.0 if u == 0 else 0.0,
            r["bad"] / links if links else 0.0, 1.0 if links == 0 else 0.0,
            1.0 if r["alternatives"] > 0 else 0.0,
            1.0 if has and m < 0.5 else 0.0,
            min(m, 2.0) if has else 0.0,
            min(max(m - 2.0, 0.0), 4.0) if has else 0.0,
            min(max(m - 6.0, 0.0), 14.0) / 14.0 if has else 0.0,
            0.0 if has else 1.0,
            1.0 if s < 4 else 0.0, below_long, min(s, 40) / 40.0, all_agree * below_long]


def number(text, missing):
    return missing if text in ("", ".") else float(text)


def read(path):
    rows = []
    for r in csv.DictReader(open(path), delimiter="\t"):
        for k in ("cb", "right", "links", "bad", "alternatives", "stretch", "strong"):
            r[k] = int(r[k])
        r["agree"] = float(r["agree"])
        r["freq"] = float(r["freq"])
        r["margin"] = number(r["margin"], -1.0)
        r["unrefined"] = number(r["unrefined"], -1.0)
        r["tie"] = 0 <= r["margin"] < 0.001
        r["x"] = features(r)
        rows.append(r)
    return rows


def predict(w, x):
    z = sum(a * b for a, b in zip(w, x))
    return 1.0 / (1.0 + math.exp(-max(-30.0, min(30.0, z))))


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


def fit(rows, ridge=1.0, steps=100):
    """Newton's method on the log-likelihood with a small ridge (rare features stay sane)."""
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


def knots(rows, w, size=60):
    """The model's value against the share right, made increasing: pools of about `size`
    residues in order of the model's value, adjacent pools that decrease merged (isotonic). The
    consensus maps the model's value through this table, linearly between the knots."""
    ranked = sorted((predict(w, r["x"]), r["right"]) for r in rows)
    pools = []
    for start in range(0, len(ranked), size):
        part = ranked[start:start + size]
        pools.append([sum(p for p, _ in part), sum(ok for _, ok in part), len(part)])
    merged = []
    for p in pools:
        merged.append(p)
        while len(merged) > 1 and merged[-2][1] / merged[-2][2] >= merged[-1][1] / merged[-1][2]:
            b = merged.pop()
            merged[-1] = [merged[-1][0] + b[0], merged[-1][1] + b[1], merged[-1][2] + b[2]]
    return [(p[0] / p[2], p[1] / p[2]) for p in merged]


def mapped(table, p):
    """As consensus.cpp through_knots(): 0 to the first knot, linear between, to 1 past the last."""
    if p <= table[0][0]:
        return table[0][1] * p / table[0][0] if table[0][0] > 0 else table[0][1]
    for (x0, y0), (x1, y1) in zip(table, table[1:]):
        if p <= x1:
            return y0 + (y1 - y0) * (p - x0) / (x1 - x0)
    x0, y0 = table[-1]
    return y0 + (1 - y0) * (p - x0) / (1 - x0) if x0 < 1 else y0


BINS = [(0, 0.5), (0.5, 0.7), (0.7, 0.8), (0.8, 0.9), (0.9, 0.95), (0.95, 0.98), (0.98, 1.01)]


def calibration(rows, title):
    print("\n%s\n\n| confidence | residues | mean confidence | right | share right |" % title)
    print("|---|---|---|---|---|")
    for lo, hi in BINS:
        sel = [r for r in rows if lo <= r["p"] < hi]
        if sel:
            right = sum(r["right"] for r in sel)
            print("| %.2f-%.2f | %d | %.3f | %d | %.3f |" % (
                lo, min(hi, 1), len(sel), sum(r["p"] for r in sel) / len(sel), right,
                right / len(sel)))


def strong(r, threshold, long_stretch=None):
    """As consensus.cpp decided(), with a frequency of at least 0.8."""
    long_stretch = STRONG_STRETCH_WITHOUT_CB if long_stretch is None else long_stretch
    if r["freq"] < 0.8 or r["links"] < 2 or (not r["cb"] and r["stretch"] < long_stretch):
        return False
    if r["cb"] and 0 <= r["unrefined"] < STRONG_UNREFINED_WITH_CB:
        return False
    return not r["tie"] and r["p"] >= threshold


def strong_sets(rows, threshold, title, long_stretch):
    print("\n%s\n\n| case | placed | right | strong before | strong now | share right |" % title)
    print("|---|---|---|---|---|---|")
    per = defaultdict(list)
    for r in rows:
        per[r["case"]].append(r)
    worst, empty = 1.0, []
    for case, rs in sorted(per.items()):
        old = [r for r in rs if r["strong"]]
        new = [r for r in rs if strong(r, threshold, long_stretch)]
        share = sum(r["right"] for r in new) / len(new) if new else 1.0
        worst = min(worst, share)
        if not new and sum(r["right"] for r in rs) >= 10:
            empty.append(case)
        print("| %s | %d | %d | %d, %d right | %d, %d right | %s |" % (
            case, len(rs), sum(r["right"] for r in rs), len(old), sum(r["right"] for r in old),
            len(new), sum(r["right"] for r in new), "%.1f%%" % (100 * share) if new else "-"))
    total = [r for r in rows if strong(r, threshold, long_stretch)]
    print("\nstrong %d, right %d; worst case %.3f; empty where 10 or more are right: %s" % (
        len(total), sum(r["right"] for r in total), worst, ", ".join(empty) or "none"))


def write_model(path, models, held):
    """Replaces the initialisers of the coefficients, the knots and the held-out bins (of the
    default pipeline's consensus, refined) in the consensus source."""
    text = open(path).read()
    for cb, refined, name in GROUPS:
        w, table = models[(cb, refined)]
        coef = "{" + ", ".join("%.4f" % c for c in w) + "};"
        knot = "{" + ", ".join("{%.4f, %.4f}" % k for k in table) + "};"
        text = re.sub(r"(constexpr double kCoef%s\[\] = )\{[^}]*\};" % name,
                      lambda m: m.group(1) + coef, text)
        text = re.sub(r"(constexpr double kKnots%s\[\]\[2\] = )\{.*?\}\};" % name,
                      lambda m: m.group(1) + knot, text, flags=re.S)
    bins = []
    for lo, hi in BINS:
        sel = [r for r in held if lo <= r["p"] < hi]
        if sel:
            bins.append("{%.2f, %.2f, %d, %.3f, %.3f}" % (
                lo, min(hi, 1), len(sel), sum(r["p"] for r in sel) / len(sel),
                sum(r["right"] for r in sel) / len(sel)))
    text = re.sub(r"(static const std::vector<CalibrationBin> bins = )\{.*?\}\};",
                  lambda m: m.group(1) + "{" + ", ".join(bins) + "};", text, flags=re.S)
    open(path, "w").write(text)
    print("written into " + path + " (clang-format it)")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("rows")
    ap.add_argument("--coef")
    ap.add_argument("--knots")
    ap.add_argument("--strong", type=float, default=STRONG_CONFIDENCE)
    ap.add_argument("--stretch", type=int, default=STRONG_STRETCH_WITHOUT_CB,
                    help="the stretch a strong residue needs without CB")
    ap.add_argument("--all", action="store_true")
    ap.add_argument("--swap", action="store_true", help="fit on the held-out half, check on the other")
    ap.add_argument("--write", metavar="CONSENSUS_CPP",
                    help="put the fitted coefficients and knots into this source file")
    args = ap.parse_args()
    rows = read(args.rows)
    if args.swap:
        for r in rows:
            r["half"] = "held" if r["half"] == "fit" else "fit"
    train = [r for r in rows if r["half"] == "fit"]
    held = [r for r in rows if r["half"] == "held"]
    print("fit half: %d residues of %d cases; held-out half: %d of %d" % (
        len(train), len({r["case"] for r in train}), len(held), len({r["case"] for r in held})))
    given = args.coef.split(";") if args.coef else None
    given_knots = args.knots.split(";") if args.knots else None
    models = {}
    for g, (cb, refined, name) in enumerate(GROUPS):
        part = [r for r in train if group(r) == (cb, refined)]
        w = [float(c) for c in given[g].split(",")] if given else fit(part)
        table = ([tuple(float(v) for v in k.split(":")) for k in given_knots[g].split(",")]
                 if given_knots else knots(part, w))
        models[(cb, refined)] = (w, table)
        print("\n%s: %d residues to fit" % (name, len(part)))
        print("coefficients: " + ", ".join("%s %.4f" % (n, c) for n, c in zip(NAMES, w)))
        print("as --coef: " + ",".join("%.4f" % c for c in w))
        print("as --knots: " + ",".join("%.4f:%.4f" % k for k in table))
    for r in rows:
        w, table = models[group(r)]
        r["p"] = mapped(table, predict(w, r["x"]))
    if args.write:
        write_model(args.write, models, [r for r in held if "/raw" not in r["case"]])
    refined = [r for r in held if "/raw" not in r["case"]]
    calibration([r for r in train if "/raw" not in r["case"]], "fit half, refined")
    calibration(refined, "held-out half, refined (the default pipeline)")
    for name, part in (("with CB", [r for r in refined if r["cb"]]),
                       ("without CB", [r for r in refined if not r["cb"]])):
        calibration(part, "held-out half, refined, " + name)
    calibration([r for r in held if "/raw" in r["case"]], "held-out half, the runs unrefined")
    if args.all:
        strong_sets(train, args.strong, "strong sets, fit half (confidence >= %g)" % args.strong,
                    args.stretch)
    strong_sets(held, args.strong, "strong sets, held-out half (confidence >= %g)" % args.strong,
                args.stretch)


if __name__ == "__main__":
    main()
