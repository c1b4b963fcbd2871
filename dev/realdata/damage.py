#!/usr/bin/env python3
"""Damaged copies of the variants' input files through xpassign-prepare: every run must end with
exit 0, or exit 2 and one line on standard error naming a file; anything else is printed.

Usage: damage.py VARIANTS_DIR [--bin DIR] [--per-file N] [--seed S]

Damage: the file cut at a random byte, a line dropped, a line doubled, a number turned into a
word, a quote or ';' inserted, bytes of another encoding, a NUL byte.
"""
import argparse
import os
import random
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def damaged(text, rnd):
    lines = text.split(b"\n")
    k = rnd.randrange(len(lines))
    how = rnd.randrange(7)
    if how == 0:
        return text[:rnd.randrange(len(text))]
    if how == 1:
        del lines[k]
    elif how == 2:
        lines.insert(k, lines[k])
    elif how == 3:
        words = lines[k].split(b" ")
        j = rnd.randrange(len(words))
        words[j] = b"x" + words[j][1:]
        lines[k] = b" ".join(words)
    elif how == 4:
        lines[k] = lines[k] + rnd.choice([b" '", b" \"", b"\n;", b" loop_", b" save_", b" _a.b"])
    elif how == 5:
        lines[k] = lines[k] + b" \xff\xfe\xe9"
    else:
        lines[k] = lines[k][:3] + b"\x00" + lines[k][3:]
    return b"\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("dir")
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "release", "bin"))
    ap.add_argument("--per-file", type=int, default=20)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rnd = random.Random(a.seed)
    runs = bad = 0
    for name in sorted(os.listdir(a.dir)):
        folder = os.path.join(a.dir, name)
        if not os.path.exists(os.path.join(folder, "args")):
            continue
        args = open(os.path.join(folder, "args")).read().split()
        inputs = [w.split("=", 1)[-1] for w in args if not w.startswith("--")]
        for victim in inputs:
            for _ in range(a.per_file):
                work = tempfile.mkdtemp()
                for f in inputs:
                    shutil.copy(os.path.join(folder, f), os.path.join(work, f))
                text = open(os.path.join(folder, victim), "rb").read()
                open(os.path.join(work, victim), "wb").write(damaged(text, rnd))
                done = subprocess.run([os.path.join(a.bin, "xpassign-prepare"), "--out",
                                       os.path.join(work, "out")] + args, cwd=work,
                                      capture_output=True)
                runs += 1
                err = done.stderr.decode("utf-8", "replace").strip().split("\n")
                ok = done.returncode == 0 or (done.returncode == 2 and len(err) == 1 and
                                              any(f in err[0] for f in inputs))
                if not ok:
                    bad += 1
                    keep = os.path.join(a.dir, "damaged-%d" % bad)
                    shutil.copytree(work, keep)
                    print("%s %s: exit %d: %s (kept in %s)" % (name, victim, done.returncode,
                                                               " | ".join(err)[:300], keep))
                shutil.rmtree(work, ignore_errors=True)
    print("%d damaged runs, %d not ending as they should" % (runs, bad))


if __name__ == "__main__":
    main()
