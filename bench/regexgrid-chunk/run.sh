#!/usr/bin/env bash
# Chunk-processing benchmark: the bundled survey task with both of its descriptions read in chunks,
# over a receiver log of SIZE megabytes and its 2 Hz magnetometer log (made by the conversion
# benchmark's make-inputs.py), run by the host program. Prints the wall time and the peak memory
# (maximum resident set) of each size, so that two sizes show how memory grows with the file.
# Usage: bench/regexgrid-chunk/run.sh BUILD_DIR [SIZE_MB...] (default: 250 1000)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:?usage: run.sh BUILD_DIR [SIZE_MB...]}" && pwd)"
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(250 1000)
work="${WORK_DIR:-${TMPDIR:-/tmp}/regexgrid-chunk-bench}"
host="$build/tools/regexgrid-host/regexgrid-host"
library="$build/plugins/regexgrid/libregexgrid.so"
source="${SOURCE_LOG:-$root/examples/regexgrid/gps_L102.log}"
mkdir -p "$work"
task="$work/chunked.task"
sed -e 's/^filepattern \(.*\)$/filepattern \1\nchunkprocessing 1/' "$root/examples/regexgrid/survey.task" > "$task"

for size in "${sizes[@]}"; do
  dir="$work/$size"
  if [ ! -e "$dir/done" ]; then
    python3 "$root/bench/regexgrid-convert/make-inputs.py" "$source" "$size" "$dir"
    touch "$dir/done"
  fi
  bytes=$(( $(stat -c %s "$dir/gps_L900.log") + $(stat -c %s "$dir/mag_L900.txt") ))
  lines=$(( $(wc -l < "$dir/gps_L900.log") + $(wc -l < "$dir/mag_L900.txt") ))
  /usr/bin/time -f "%e %M" -o "$dir/time" "$host" -l "$library" -o "$dir/table.dat" "$task" \
    "$dir/gps_L900.log" "$dir/mag_L900.txt" > "$dir/summary" 2> "$dir/stderr"
  read -r seconds kib < "$dir/time"
  rows=$(( $(wc -l < "$dir/table.dat") - 1 ))
  awk -v b="$bytes" -v l="$lines" -v s="$seconds" -v k="$kib" -v r="$rows" 'BEGIN {
    printf "input %7.1f MB %10d lines: %8.2f s %8.1f MiB peak %6.1f bytes per line, %d rows\n",
      b / 1e6, l, s, k / 1024, k * 1024 / l, r }'
done
