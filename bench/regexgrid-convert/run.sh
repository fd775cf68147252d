#!/usr/bin/env bash
# Conversion benchmark: the bundled survey task over a receiver log of SIZE megabytes (a real log
# repeated) and a 2 Hz magnetometer log, run by the host program and by equivalent gawk and
# Python scripts. Checks that the three tables are identical and prints each one's throughput
# (megabytes of input per second of wall time) and peak memory (maximum resident set).
# Usage: bench/regexgrid-convert/run.sh BUILD_DIR [SIZE_MB [WORK_DIR]]
# (SOURCE_LOG=FILE repeats another 1 Hz log of GGA and RMC sentences. WORKLOAD=dense runs
# dense.task instead: a 10 Hz magnetometer log and four formula columns, against the Python
# script only.)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:?usage: run.sh BUILD_DIR [SIZE_MB [WORK_DIR]]}" && pwd)"
size="${2:-100}"
work="${3:-${TMPDIR:-/tmp}/regexgrid-convert-bench}"
host="$build/tools/regexgrid-host/regexgrid-host"
library="$build/plugins/regexgrid/libregexgrid.so"
workload="${WORKLOAD:-survey}"
case "$workload" in
  survey) task="$root/examples/regexgrid/survey.task"; rate=2 ;;
  dense) task="$here/dense.task"; rate=10 ;;
  *) echo "unknown WORKLOAD $workload (survey or dense)"; exit 1 ;;
esac
# The real 1 Hz receiver log the inputs repeat (the example's copy, with its licence beside it).
source="${SOURCE_LOG:-$root/examples/regexgrid/gps_L102.log}"

mkdir -p "$work"
gps="$work/gps_L900.log"
mag="$work/mag_L900.txt"
stamp="$work/inputs-$size-$rate"
if [ ! -e "$stamp" ]; then
  rm -f "$work"/inputs-*
  python3 "$here/make-inputs.py" "$source" "$size" "$work" "$rate"
  touch "$stamp"
fi
bytes=$(( $(stat -c %s "$gps") + $(stat -c %s "$mag") ))

# run NAME COMMAND...: the command's wall time and peak memory from /usr/bin/time.
run() {
  local name="$1"
  shift
  /usr/bin/time -f "%e %M" -o "$work/$name.time" "$@" >/dev/null 2>"$work/$name.err" ||
    { echo "$name failed:"; cat "$work/$name.err"; exit 1; }
  read -r seconds kib < "$work/$name.time"
  awk -v n="$name" -v s="$seconds" -v k="$kib" -v b="$bytes" 'BEGIN {
    printf "%-8s %8.2f s %8.1f MB/s %8.1f MiB peak %6.2f MB per MB of input\n",
      n, s, b / 1e6 / (s > 0 ? s : 0.01), k / 1024, k * 1024 / b }'
}

printf "input: %.1f MB (%s, %s)\n" "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$gps" "$mag"
run host "$host" -l "$library" -o "$work/host.dat" "$task" "$gps" "$mag"
if [ "$workload" = survey ]; then
  run gawk env LC_ALL=C gawk -f "$here/convert.awk" -v out="$work/gawk.dat" "$gps" "$mag"
  cmp "$work/host.dat" "$work/gawk.dat"
  run python python3 "$here/convert.py" "$gps" "$mag" "$work/python.dat"
else
  run python python3 "$here/convert.py" "$gps" "$mag" "$work/python.dat" dense
fi
cmp "$work/host.dat" "$work/python.dat"
echo "tables identical: $(($(wc -l < "$work/host.dat") - 1)) rows"
