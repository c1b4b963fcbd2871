#!/usr/bin/env bash
# The commands of README.md in a short form (short runs), on the shipped examples: the lab's
# workflow from a NEF file to the export, the ensemble, the check, --help and --version.
# Usage: readme_commands.sh BIN_DIR SOURCE_DIR
set -euo pipefail
bin="$(cd "$1" && pwd)"
src="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PATH="$bin:$PATH"
short() {  # the answers with 20 steps of 2000 attempts and two runs
  awk 'next_is_runs { print 2; next_is_runs = 0; next }
       /^[0-9]+ +[0-9]+ *$/ { print "20 2000"; next_is_runs = 1; next } { print }' "$1"
}
cd "$work"

xpassign-assign --nef "$src/examples/peaklists/ubiquitin/peaks.nef" --out one-command \
  --runs 2 --steps 20 --attempts 2000 > assign.txt 2> assign.err 2> assign.err
for f in one-command/assigned/assigned.nef one-command/consensus.txt one-command/summary.txt; do
  [ -s "$f" ] || { echo "missing $f"; exit 1; }
done

nef="$src/examples/peaklists/ubiquitin/peaks.nef"
# The one command, with few runs of few steps.
xpassign-assign --nef "$nef" --out job --jobs 2 --runs 2 --steps 20 --attempts 2000 \
  > assign.txt 2> assign.err
[ -s job/assigned/assigned.nef ] || { echo "xpassign-assign exported nothing"; exit 1; }

# The same steps one program at a time.
xpassign-prepare --out my-protein --nef "$nef" > prepare.txt
cd my-protein
short answers.txt > short.txt
xpassign-ensemble --runs 2 --jobs 2 --out runs short.txt > ensemble.txt 2> ensemble.err
xpassign-consensus --prepared . --export assigned --svg consensus.svg runs/run-*/rslt_*.txt \
  > consensus.txt 2> consensus.err
for f in assigned/assigned.nef assigned/assigned.str assigned/assignments.tsv consensus.svg; do
  [ -s "$f" ] || { echo "missing $f"; exit 1; }
done
ls assigned/sparky/*.list > /dev/null
xpassign < short.txt > screen.txt
xpassign-consensus rslt_*.txt > one-run-consensus.txt
cd ..

cp "$src"/examples/ubiquitin/{seq.txt,peaks1.txt,peaks2.txt,conn.txt} .
short "$src/examples/ubiquitin/answers.txt" > answers.txt
xpassign-check answers.txt > check.txt && xpassign < answers.txt > screen.txt
[ -s rslt_002.txt ] || { echo "no result files"; exit 1; }

for program in xpassign xpassign-prepare xpassign-check xpassign-consensus xpassign-ensemble \
  xpassign-assign; do
  "$program" --help > /dev/null
  "$program" --version | grep -q "^$program "
done
echo "the README's commands ran"
