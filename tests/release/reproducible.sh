#!/usr/bin/env bash
# One commit gives the same release bytes wherever it is built: builds the
# package (scripts/build.sh --package-only) in copies of this tree under two
# directories of different names and depths, with different umasks, time
# zones and locales, and compares every file of their dist/ byte for byte:
# the zip, SHA256SUMS and each file packed.
#   tests/release/reproducible.sh        two builds, compared with each other
#   tests/release/reproducible.sh DIST   one build, compared with DIST (another build's dist/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
reference=${1:+$(cd "$1" && pwd)}
work=$(mktemp -d "${TMPDIR:-/tmp}/reproducible.XXXXXX")
# The commit's time, taken as scripts/build.sh takes it, for both builds.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}

build_in() {  # DIR UMASK TZ LOCALE
  local dir=$1
  mkdir -p "$dir"
  tar -C "$root" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$dir" -xf -
  echo "building in $dir (umask $2, TZ=$3, LC_ALL=$4)"
  if ! (cd "$dir" && umask "$2" && TZ=$3 LC_ALL=$4 SOURCE_DATE_EPOCH=$epoch scripts/build.sh --package-only) \
       >"$dir.log" 2>&1; then
    tail -n 30 "$dir.log"
    echo "the build in $dir failed; its log: $dir.log"
    exit 1
  fi
}

files_in() { (cd "$1" && find . -type f | LC_ALL=C sort); }

first=$work/a
build_in "$first" 022 UTC C.UTF-8
if [ -z "$reference" ]; then
  build_in "$work/second-build/of/the-same-tree" 077 Asia/Kathmandu C
  reference=$work/second-build/of/the-same-tree/dist
fi

different=0
if ! diff <(files_in "$first/dist") <(files_in "$reference"); then
  echo "the two builds packed different files"
  different=1
fi
while read -r file; do
  [ -f "$reference/$file" ] || continue
  if ! cmp -s "$first/dist/$file" "$reference/$file"; then
    echo "differs: $file ($(cmp -l "$first/dist/$file" "$reference/$file" 2>/dev/null | wc -l) bytes)"
    different=1
  fi
done < <(files_in "$first/dist")

(cd "$first/dist" && sha256sum ./*.zip) | sed "s|^|$first/dist: |"
(cd "$reference" && sha256sum ./*.zip) | sed "s|^|$reference: |"
if [ "$different" -ne 0 ]; then
  echo "NOT reproducible; both trees are kept in $work"
  exit 1
fi
echo "reproducible: every file of both builds' dist/ is the same, byte for byte"
rm -rf "$work"
