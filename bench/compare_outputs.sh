#!/bin/sh
# Runs two builds of the program on the same case folders and compares everything they leave:
# the screen, the error stream, the exit status and every file written. A case folder holds the
# answers (answers.txt) and the files they name; a fuzz corpus file (sections split by "~~":
# answers, seq.txt, p1.txt, p2.txt, p3.txt, conn.txt) is unpacked into one first.
#
# Usage: bench/compare_outputs.sh OLD_PROGRAM NEW_PROGRAM CASE...   (exit 1 on any difference)
set -u
old=$1 new=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
differ=0
n=0
for case in "$@"; do
  n=$((n + 1))
  src=$work/src$n
  mkdir -p "$src"
  if [ -d "$case" ]; then
    cp -R "$case"/. "$src"/
  else
    awk -v dir="$src" 'BEGIN { split("answers.txt seq.txt p1.txt p2.txt p3.txt conn.txt", name, " "); k = 1 }
      $0 == "~~" { k++; next } k <= 6 { print > (dir "/" name[k]) }' "$case"
  fi
  for side in old new; do
    rm -rf "$work/$side"
    cp -R "$src" "$work/$side"
    prog=$old
    [ "$side" = new ] && prog=$new
    (cd "$work/$side" && "$prog" < answers.txt > screen.out 2> screen.err; echo $? > status.out)
  done
  if ! diff -r "$work/old" "$work/new" > /dev/null; then
    echo "DIFFERENT: $case"
    diff -r "$work/old" "$work/new" | head -5
    differ=1
  fi
done
echo "$n cases compared"
exit $differ
