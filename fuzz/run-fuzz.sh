#!/usr/bin/env bash
# Fuzzes every target of a build made with SUITE_FUZZ=ON for a set time each; of the new inputs,
# those that reach code (edges) the corpus does not are merged into the target's corpus folder (so
# it grows by a few files, not by every step of the search), and findings are written to
# fuzz/findings/ (crash-*, timeout-*, oom-* files that reproduce them). Several runs for
# different targets may go at once.
#   fuzz/run-fuzz.sh BUILD_DIR [SECONDS_PER_TARGET] [TARGET...]
# FUZZ_TIMEOUT (seconds, default 10) is how long one input may run: on a machine loaded by other
# work a niced run can sit that long without the processor, so raise it there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run-fuzz.sh BUILD_DIR [SECONDS] [TARGET...]}
seconds=${2:-60}
timeout=${FUZZ_TIMEOUT:-10}
shift $(( $# >= 2 ? 2 : 1 ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/*_fuzz.cpp; do n=$(basename "$f" _fuzz.cpp); targets+=("$n"); done
fi
mkdir -p "$here/findings"
status=0
for name in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$name"
  if [ ! -x "$exe" ]; then echo "run-fuzz: $exe not built" >&2; status=1; continue; fi
  dict=()
  [ -f "$here/dict/$name.dict" ] && dict=("-dict=$here/dict/$name.dict")
  mkdir -p "$here/corpus/$name"
  # New inputs go to a scratch folder (the first one named); the corpus only seeds the search.
  scratch="$build/fuzz/scratch-$name"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  echo "== fuzz_$name for ${seconds}s"
  # A slow or hungry input is a finding, not a stuck run.
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$exe" "${dict[@]}" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
      -max_len=8192 -print_final_stats=1 -close_fd_mask=3 \
      -artifact_prefix="$here/findings/$name-" "$scratch" "$here/corpus/$name" \
      2>"$build/fuzz/fuzz_$name.log"; then
    echo "fuzz_$name: finding, see $build/fuzz/fuzz_$name.log and fuzz/findings/" >&2
    status=1
  fi
  grep -E '^#[0-9]+.*(DONE|cov:)' "$build/fuzz/fuzz_$name.log" | tail -n 1 || true
  grep -E 'stat::number_of_executed_units' "$build/fuzz/fuzz_$name.log" || true
  # Only what reaches new code (edges, not hit counts) joins the corpus.
  before=$(ls "$here/corpus/$name" | wc -l)
  if ASAN_OPTIONS=detect_leaks=0 "$exe" -merge=1 -use_counters=0 -use_value_profile=0 \
      -timeout="$timeout" -rss_limit_mb=2048 -max_len=8192 \
      -close_fd_mask=3 "$here/corpus/$name" "$scratch" 2>"$build/fuzz/fuzz_$name.merge.log"; then
    echo "fuzz_$name: corpus $before -> $(ls "$here/corpus/$name" | wc -l) inputs"
  else
    echo "fuzz_$name: merge failed, see $build/fuzz/fuzz_$name.merge.log" >&2
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
