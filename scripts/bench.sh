#!/usr/bin/env bash
# The rewriting benchmark's goal rows in the native build and in the build
# with the release module's flags, and the table of both (bench/goal_table.py).
# The two builds take turns, ROUNDS times (2 unless set); each case keeps its
# fastest round.
#   [ROUNDS=n] scripts/bench.sh [extra rewrite_bench flags]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake --preset native >/dev/null
cmake --build --preset native -j 4 --target rewrite_bench rewrite_bench_shipped
out=build/native/bench
goal_rows='Rewrite/builtin/text:1024|Rewrite/shape:[a-z]+/dictionary:100000/|Unmatched/|DictionaryLoad/shape:[a-z]+/dictionary:100000'
declare -A runs=([native]="" [shipped]="")
for round in $(seq "${ROUNDS:-2}"); do
  for configuration in native shipped; do
    binary=$out/rewrite_bench
    [ "$configuration" = shipped ] && binary=$out/rewrite_bench_shipped
    json=$out/goal_rows_${configuration}_$round.json
    echo "=== $configuration, round $round" >&2
    "$binary" --benchmark_filter="$goal_rows" --benchmark_out="$json" --benchmark_out_format=json "$@" >&2
    runs[$configuration]+="${runs[$configuration]:+,}$json"
  done
done
python3 bench/goal_table.py "${runs[native]}" "${runs[shipped]}"
