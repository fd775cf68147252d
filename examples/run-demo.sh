#!/usr/bin/env bash
# The demo of `make demo`: fits one buried dipole and a regional plane to the bundled survey with
# the built sourcefit and shows the result line, then one dipole to the bundled towed-array survey
# with the built arrayfit and shows its target line; then runs the conversion example when present,
# and the shapefile example of polytrace.
# Usage: examples/run-demo.sh <build-dir>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: run-demo.sh <build-dir>}" && pwd)"
sourcefit="$build/sourcefit/sourcefit"
survey="$here/sourcefit/survey.txt"
out="$build/examples/sourcefit"
mkdir -p "$out"

echo "== sourcefit: one dipole and a regional plane (-Bg 1) fitted to examples/sourcefit/survey.txt"
echo "\$ sourcefit -Bg 1 < survey.txt > result.txt 2> log.txt"
"$sourcefit" -Bg 1 < "$survey" > "$out/result.txt" 2> "$out/log.txt"
grep -E '^(Linear fit|DNLS1)' "$out/log.txt" || true
echo "last $(grep '^iter=' "$out/log.txt" | tail -n 1 || true)"
echo
grep -E '^(# NAME|#POS)' "$out/result.txt"
if ! grep -q '^#POS' "$out/result.txt"; then
  echo "no #POS line: the fit did not run; see $out/log.txt" >&2
  exit 1
fi
echo
echo "The survey was made by examples/sourcefit/make_survey.py from a dipole at X 3.00 Y 1.00"
echo "Z 3.50 m with a moment of 40000 cgs, inclination 50 and declination 20 degrees."
echo "Full tables: $out/result.txt; progress and object reports: $out/log.txt"

arrayfit="$build/arrayfit/arrayfit"
arraysurvey="$here/arrayfit/survey.txt"
arrayout="$build/examples/arrayfit"
mkdir -p "$arrayout"
echo
echo "== arrayfit: one dipole fitted to a towed array of three sensors, examples/arrayfit/survey.txt"
echo "\$ arrayfit -Ch 3 < survey.txt > result.txt 2> log.txt"
"$arrayfit" -Ch 3 < "$arraysurvey" > "$arrayout/result.txt" 2> "$arrayout/log.txt"
grep -E '^(Message|linear fit|linear max fit)' "$arrayout/log.txt" || true
echo
grep -E '^#(HEADER:|P )' "$arrayout/result.txt"
if ! grep -q '^#P ' "$arrayout/result.txt"; then
  echo "no #P line: the fit did not end as a target; see $arrayout/log.txt" >&2
  exit 1
fi
echo
echo "The survey was made by examples/arrayfit/make_survey.py from a dipole at X 4.00 Y 0.80"
echo "Z 9.20 m (1.2 m below the sea bottom) with a moment of 30000 cgs, inclination 40 and"
echo "declination 30 degrees."
echo "Full table: $arrayout/result.txt; progress and object reports: $arrayout/log.txt"

# Each further program of the demo adds its part here, and its target to DEMO_TARGETS in the
# Makefile, so that `make demo` builds it.

if [ -f "$here/regexgrid/run.sh" ]; then
  echo
  bash "$here/regexgrid/run.sh" "$build"
fi

echo
bash "$here/polytrace/run.sh" "$build"
