#!/usr/bin/env bash
# Builds the release package and shows it working: dist/qorZQUkr-<version>/
# (module/ the module, samples/ the sample dictionary and profile under names
# of their own, windows/ and linux/ ukrtts, the user guides in Ukrainian and
# English; package/CMakeLists.txt lays it out) and the same as a zip beside it,
# with SHA256SUMS. One commit gives the same bytes wherever it is built.
#   scripts/build.sh [--package-only]   (only what the package holds: no tests, no benchmarks)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

declare -A package_targets=([native]="ukrtts" [windows]="module ukrtts")
package_only=
case "${1:-}" in
  "") ;;
  --package-only) package_only=1 ;;
  *) echo "usage: scripts/build.sh [--package-only]" >&2; exit 2 ;;
esac

# The one time the package holds, its entries' dates, is the commit's, so
# that one commit packs to the same bytes anywhere (a tree without its
# history packs at the earliest time a ZIP holds, unless told otherwise).
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=315532800
fi
export SOURCE_DATE_EPOCH

jobs=$(nproc)
for preset in native windows; do
  echo "=== build: $preset"
  cmake --preset "$preset" >/dev/null
  # shellcheck disable=SC2086  # the target names split at spaces
  cmake --build --preset "$preset" -j "$jobs" ${package_only:+--target ${package_targets[$preset]}}
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
name=qorZQUkr-$version
package=dist/$name
rm -rf "$package" "dist/$name.zip" dist/SHA256SUMS
cmake --install build/windows --prefix "$package" --strip >/dev/null
cmake --install build/native --prefix "$package" --strip >/dev/null
/usr/bin/python3 scripts/pack-zip.py "dist/$name.zip" "$package"
(cd dist && sha256sum "$name.zip" >SHA256SUMS)

echo
echo "=== package: $package (and dist/$name.zip, $(stat -c %s "dist/$name.zip") bytes)"
(cd "$package" && find . -type f | sort | xargs ls -l)

ukrtts=$package/linux/ukrtts
sample=$package/samples/qorZQUkr.dic.sample
if [ -x "$ukrtts" ]; then
  echo
  echo "=== what the engine receives for the worked example (built-in rules alone)"
  "$ukrtts" rewrite --no-dict "Цього тижня Олесь читає цікаву книжку про ґанок" | sed 's/.*/[&]/'
  echo
  echo "=== ukrtts check on the sample dictionary"
  "$ukrtts" check "$sample" && echo "no findings"
  echo
  echo "=== the sample dictionary at work"
  "$ukrtts" rewrite --dict "$sample" "П'ять тис. грн для США, щастя" | sed 's/.*/[&]/'
fi

echo
echo "=== the module's exports and imports"
objdump=i686-w64-mingw32-objdump
module=$package/module/qorZQUkr.ewk
"$objdump" -p "$module" | grep -E '^Name |^\s+\[ *[0-9]+\] [A-Za-z_]|DLL Name|_etTTSInterface|_SetVolume'
echo "module size: $(stat -c %s "$module") bytes"

echo
echo "=== SHA-256 of the zip (dist/SHA256SUMS) and of every file in it, entries dated $(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T UTC')"
(cd dist && sha256sum "$name.zip" && find "$name" -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
