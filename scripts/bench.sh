#!/usr/bin/env bash
# The rewriting benchmark's goal rows in the native build and in the build
# with the release module's flags, and the tables of both (bench/goal_table.py):
# clock figures from ROUNDS runs of each build (3 unless set), taking turns,
# as medians and ranges; then what no load on the machine can move, counted
# under qemu with bench/instruction_count_plugin.c: the instructions of one
# text call against the reference's, in the i386 build with the release's
# flags (on a processor with SSE2 and on one without) and in the x86-64 one,
# the allocations per call and the memory per rule.
#   [ROUNDS=n] scripts/bench.sh [extra rewrite_bench flags]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake --preset native >/dev/null
cmake --build --preset native -j 4 --target rewrite_bench rewrite_bench_shipped rewrite_count rewrite_count_data \
  instruction_count_plugin
cmake --preset i386 >/dev/null
cmake --build --preset i386 -j 4 --target rewrite_count
out=build/native/bench
goal_rows='Rewrite/builtin/text:1024|Rewrite/shape:[a-z]+/dictionary:100000/|Unmatched/|DictionaryLoad/shape:[a-z]+/dictionary:100000'
declare -A runs=([native]="" [shipped]="")
for round in $(seq "${ROUNDS:-3}"); do
  for configuration in native shipped; do
    binary=$out/rewrite_bench
    [ "$configuration" = shipped ] && binary=$out/rewrite_bench_shipped
    json=$out/goal_rows_${configuration}_$round.json
    echo "=== $configuration, round $round" >&2
    "$binary" --benchmark_filter="$goal_rows" --benchmark_out="$json" --benchmark_out_format=json "$@" >&2
    runs[$configuration]+="${runs[$configuration]:+,}$json"
  done
done

echo "=== instructions, allocations and memory" >&2
data=$out/count_data
counts=$out/counts
rm -rf "$data" "$counts"
mkdir -p "$data" "$counts"
$out/rewrite_count_data "$data"
plugin=$out/libinstruction_count_plugin.so
# Each line of the counts: the build (i386, i386-portable, x86-64), then what rewrite_count printed.
count() {  # NAME EMULATOR... -- ARGUMENTS...
  local name=$1; shift
  "$@" 2>&1 >/dev/null | sed "s/^/$name /" > "$counts/$name.$$.$RANDOM"
}
export -f count
export out data counts plugin
{
  echo "count i386 qemu-i386 -plugin $plugin build/i386/bench/rewrite_count $data"
  echo "count i386-portable qemu-i386 -cpu pentium3 -plugin $plugin build/i386/bench/rewrite_count $data"
  echo "count x86-64 qemu-x86_64 -plugin $plugin $out/rewrite_count $data"
  for shape in words stems dense; do
    for length in 128 1024 16384; do
      echo "count i386 qemu-i386 -plugin $plugin build/i386/bench/rewrite_count $data reference $shape $length"
      echo "count x86-64 qemu-x86_64 -plugin $plugin $out/rewrite_count $data reference $shape $length"
    done
  done
} | xargs -P 4 -I{} bash -c 'set -o pipefail; {}'
cat "$counts"/* > $out/counts.txt

python3 bench/goal_table.py "${runs[native]}" "${runs[shipped]}" $out/counts.txt
