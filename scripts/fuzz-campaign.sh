#!/usr/bin/env bash
# A long fuzzing campaign: every target (or the ones named) in turn for SECONDS
# on JOBS processes at once (libFuzzer's fork mode, all cores by default), then
# whatever found new coverage is merged into the seed corpus fuzz/corpus/TARGET
# (only inputs that add coverage go in, so the committed corpora stay small).
#   scripts/fuzz-campaign.sh [-j JOBS] SECONDS [TARGET...]
# Inputs that fail are kept in build/fuzz/campaign/TARGET/failures; the script
# then ends with status 1. Once fixed they belong in the seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
if [ "${1:-}" = "-j" ]; then jobs=$2; shift 2; fi
[ $# -ge 1 ] || { echo "usage: $0 [-j JOBS] SECONDS [TARGET...]" >&2; exit 2; }
seconds=$1; shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(dictionary_reader_fuzzer rewrite_fuzzer cp1251_fuzzer dictionary_linter_fuzzer)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

bin=build/fuzz/fuzz
failed=0
for target in "${targets[@]}"; do
  work=build/fuzz/campaign/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/failures" "$work/tmp"
  mapfile -t options < "$bin/$target.options"
  echo "=== $target: $seconds s on $jobs processes"
  # New inputs go to the scratch corpus (the first directory); the seeds stay
  # as they are until the merge. A failing input does not end the campaign.
  # The processor time of the whole campaign, its jobs included, gives the
  # rate per core even on a machine that others share.
  TMPDIR=$PWD/$work/tmp /usr/bin/time -f '%U %S' -o "$work/cpu" \
    "$bin/$target" -fork="$jobs" -ignore_crashes=1 -max_total_time="$seconds" \
    -timeout=10 -artifact_prefix="$work/failures/" "${options[@]}" \
    "$work/corpus" "fuzz/corpus/$target" >"$work/log" 2>&1 || true
  # Fork mode reports the inputs run so far and the time in lines
  # "#N: cov: ... time: Ts job: ...".
  summary=$(grep -E '^#[0-9]+: cov:' "$work/log" | tail -n 1 || true)
  runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$summary")
  time=$(sed -n 's/.* time: \([0-9]*\)s.*/\1/p' <<<"$summary")
  cpu=$(awk 'END { printf "%d", $1 + $2 }' "$work/cpu" 2>/dev/null || echo 0)
  if [ -n "$runs" ] && [ "${time:-0}" -gt 0 ] && [ "${cpu:-0}" -gt 0 ]; then
    echo "$target: $runs inputs in $time s, $((runs / time)) a second;" \
         "$cpu s of processor time, $((runs / cpu)) inputs per processor second"
  else
    echo "$target: no progress reported; see $work/log"
  fi

  # The seeds written by hand (named for what they show) stay; the ones merged
  # by earlier campaigns (named by their SHA-1) compete again with the new
  # inputs, and the merge keeps the fewest and smallest that cover it all.
  before=$(ls "fuzz/corpus/$target" | wc -l)
  mkdir -p "$work/merged_before"
  find "fuzz/corpus/$target" -maxdepth 1 -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' \
    -exec mv -t "$work/merged_before" {} +
  "$bin/$target" -merge=1 "${options[@]}" "fuzz/corpus/$target" "$work/merged_before" "$work/corpus" \
    >"$work/merge.log" 2>&1
  echo "$target: seed corpus $before -> $(ls "fuzz/corpus/$target" | wc -l) inputs"

  if [ -n "$(ls -A "$work/failures")" ]; then
    echo "$target: failing inputs in $work/failures"
    failed=1
  fi
done
exit "$failed"
