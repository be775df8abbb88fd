#!/usr/bin/env bash
# Times the ukrtts commands, loading included, on 100,000-rule dictionaries of
# three shapes (see tool_bench_data.cpp) and on 100 texts of 1 KB: the best
# of three runs of each.
#   cmake --preset native && cmake --build --preset native
#   bench/tool_bench.sh [BUILD_DIR]        (default build/native)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
ukrtts=$build/tools/ukrtts/ukrtts
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$build/bench/tool_bench_data" "$data"

# best_of_three INPUT COMMAND...: INPUT is standard input to every run. Shows
# the lowest wall-clock time and the lowest processor time (user and system)
# of three runs; on a busy machine the second is the steadier figure.
best_of_three() {
  local input=$1 best_real= best_cpu=
  shift
  for _ in 1 2 3; do
    local times real user sys
    times=$( { TIMEFORMAT='%R %U %S'; time "$@" <"$input" >/dev/null 2>&1 || [ $? -eq 1 ]; } 2>&1 )
    read -r real user sys <<<"$times"
    best_real=$(awk -v a="$real" -v b="$best_real" 'BEGIN { print (b == "" || a < b) ? a : b }')
    best_cpu=$(awk -v a="$user" -v s="$sys" -v b="$best_cpu" 'BEGIN { c = a + s; print (b == "" || c < b) ? c : b }')
  done
  printf '%6.3f s  (cpu %.3f s)\n' "$best_real" "$best_cpu"
}

for shape in author words ukrainian random; do
  dic=$data/$shape.dic
  echo "== $shape.dic: $(wc -l < "$dic") lines, $(wc -c < "$dic") bytes"
  # Random rules may grow a text without bound: rewriting is timed on the
  # dictionaries an author writes.
  [ "$shape" = random ] || { printf '  rewrite 100 x 1 KB  '; best_of_three "$data/texts.txt" "$ukrtts" rewrite --encoding cp1251 --dict "$dic"; }
  printf '  rules --format dic  '; best_of_three /dev/null "$ukrtts" rules --format dic --encoding cp1251 --dict "$dic"
  printf '  rules --grep        '; best_of_three /dev/null "$ukrtts" rules --encoding cp1251 --dict "$dic" --grep "$(printf '\xea\xe8\xbf\xe2')"
  printf '  check               '; best_of_three /dev/null "$ukrtts" check --encoding cp1251 "$dic"
  printf '  check --fix         '; best_of_three /dev/null "$ukrtts" check --encoding cp1251 --fix -o "$data/fixed.dic" "$dic"
done
