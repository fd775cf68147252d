#!/usr/bin/env bash
# Converts the bundled survey logs through the host program and the built plug-in, into the
# gridding table and the XYZ line table, and shows their first rows.
# Usage: examples/regexgrid/run.sh <build-dir>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: run.sh <build-dir>}" && pwd)"
host="$build/tools/regexgrid-host/regexgrid-host"
library="$build/plugins/regexgrid/libregexgrid.so"
out="$build/examples/regexgrid"
mkdir -p "$out"

for table in survey.dat survey.xyz; do
  echo "== regexgrid: $table"
  "$host" -l "$library" -o "$out/$table" "$here/survey.task" "$here/gps_L102.log" "$here/mag_L102.txt" \
    2>/dev/null
  echo "-- first rows of $out/$table"
  head -n 6 "$out/$table"
  echo
done
