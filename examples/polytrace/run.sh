#!/usr/bin/env bash
# Writes the two small shapefiles of the example with make_shapes.py and converts them with the
# built polytrace: the line file to line overlay text in UTM mode (with false easting and
# northing), the point file to a numbered point list in GEO mode.
# Usage: examples/polytrace/run.sh <build-dir>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: run.sh <build-dir>}" && pwd)"
polytrace="$build/polytrace/polytrace"
out="$build/examples/polytrace"
mkdir -p "$out"
python3 "$here/make_shapes.py" "$out"

echo "== polytrace: a cable route of two parts and a tie line (route.shp) as line overlay text"
echo "\$ polytrace route.shp RED 2 UTM 500000 6200000 > route.txt"
"$polytrace" "$out/route.shp" RED 2 UTM 500000 6200000 > "$out/route.txt"
cat "$out/route.txt"
echo
echo "== polytrace: three buoys (marks.shp) as a numbered point list"
echo "\$ polytrace marks.shp BLACK 1 GEO > marks.txt"
"$polytrace" "$out/marks.shp" BLACK 1 GEO > "$out/marks.txt"
cat "$out/marks.txt"
echo
echo "The shapefiles were written by examples/polytrace/make_shapes.py into $out."
