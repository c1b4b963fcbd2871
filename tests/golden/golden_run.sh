#!/usr/bin/env bash
# A short seeded run of the ubiquitin example, its result files, run log and screen compared
# byte for byte with tests/golden/expected/. With --update (after a change that is meant to alter
# the bytes) the expected files are written instead.
# Usage: golden_run.sh BIN_DIR SOURCE_DIR [--update]
set -euo pipefail
bin="$(cd "$1" && pwd)"
src="$(cd "$2" && pwd)"
expected="$src/tests/golden/expected"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$src"/examples/ubiquitin/{seq.txt,peaks1.txt,peaks2.txt,conn.txt} "$work"/
cd "$work"
# The example's answers with 40 steps of 4000 attempts and two runs.
sed -e 's/^1000 40000$/40 4000/' -e '12s/^5$/2/' "$src/examples/ubiquitin/answers.txt" > answers.txt
"$bin/xpassign" < answers.txt > screen.txt
files=(rslt_001.txt rslt_002.txt misc.txt screen.txt)
if [ "${3:-}" = "--update" ]; then
  mkdir -p "$expected"
  cp "${files[@]}" "$expected"/
  echo "written: ${files[*]} in $expected"
  exit 0
fi
status=0
for f in "${files[@]}"; do
  cmp "$expected/$f" "$f" || status=1
done
[ "$status" -eq 0 ] && echo "the short example run is byte for byte the expected one"
exit "$status"
