#!/usr/bin/env bash
# The shape of the code: the folders of src/ are layers, and an include only points down (to a
# folder earlier in the order below, or its own); every header name is unique across src/ and
# apps/, so that a bare name never picks the wrong one.
# Usage: layers.sh SOURCE_DIR
set -euo pipefail
cd "$1"
# Lowest first. A new folder of src/ gets its place here.
order=(io model input search output control check cli folders peaklists formats prepare consensus refine
       ensemble assign)
rank() {
  local i
  for i in "${!order[@]}"; do [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
faults=0
for dir in src/*/; do
  folder=$(basename "$dir")
  own=$(rank "$folder")
  if [ "$own" -lt 0 ]; then
    echo "src/$folder is not in the layer order of tests/layout/layers.sh"
    faults=$((faults + 1))
    continue
  fi
  while IFS=: read -r file include; do
    used=${include%%/*}
    [ "$used" = "$folder" ] && continue
    r=$(rank "$used")
    if [ "$r" -lt 0 ] || [ "$r" -gt "$own" ]; then
      echo "$file includes $include: an arrow up from $folder to $used"
      faults=$((faults + 1))
    fi
  done < <(grep -Ho '^#include "[a-z_]*/[a-z_0-9]*\.h"' "$dir"*.h "$dir"*.cpp 2>/dev/null |
           sed 's/#include "//; s/"$//')
done
duplicates=$(find src apps -name '*.h' -printf '%f\n' | sort | uniq -d)
for name in $duplicates; do
  echo "two headers named $name:" $(find src apps -name "$name")
  faults=$((faults + 1))
done
[ "$faults" -eq 0 ] && echo "layers: every include points down, every header name is unique"
exit $((faults > 0))
