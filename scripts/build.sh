#!/usr/bin/env bash
# Builds the release package and shows it working: dist/qorZQUkr-<version>/
# (module/ the module, samples/ the sample dictionary and profile under names
# of their own, windows/ and linux/ ukrtts, the user guides in Ukrainian and
# English; package/CMakeLists.txt lays it out) and the same as a zip beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
for preset in native windows; do
  echo "=== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
name=qorZQUkr-$version
package=dist/$name
rm -rf "$package" "dist/$name.zip"
cmake --install build/windows --prefix "$package" --strip >/dev/null
cmake --install build/native --prefix "$package" --strip >/dev/null
(cd dist && cmake -E tar cf "$name.zip" --format=zip "$name")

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
