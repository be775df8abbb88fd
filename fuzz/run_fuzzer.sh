#!/usr/bin/env bash
# Runs one fuzz target for a bounded time, starting from its seed corpus.
#   run_fuzzer.sh TARGET SEED_CORPUS SECONDS ARTIFACT_DIR [libFuzzer options...]
# New inputs go to a scratch directory given as the first corpus (libFuzzer
# writes there), so the seeds in the repository stay as they are. Inputs that
# fail are kept in ARTIFACT_DIR and belong in the seed corpus once fixed.
set -u
target=$1 seeds=$2 seconds=$3 artifacts=$4
shift 4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scratch=$work/corpus log=$work/log
mkdir -p "$scratch" "$work/tmp" "$artifacts"

# Whatever the target makes in the temporary directory goes with the rest,
# also when a failing input ends it abruptly.
TMPDIR=$work/tmp "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$@" "$scratch" "$seeds" >"$log" 2>&1
status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
echo "$(basename "$target"): ${runs:-?} executions in up to ${seconds} s, exit status $status"
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log"
  echo "failing inputs: $artifacts"
fi
exit "$status"
