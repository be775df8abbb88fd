#!/usr/bin/env bash
# Builds the release package and shows it working: dist/qorZQUkr-<version>/
# (the module, ukrtts for Windows and for Linux, the sample profile and
# dictionary, the user guides in Ukrainian and English) and the same as a zip beside it.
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
ls -l "$package"

ukrtts=$package/ukrtts
if [ -x "$ukrtts" ]; then
  echo
  echo "=== what the engine receives for the worked example (built-in rules alone)"
  "$ukrtts" rewrite --no-dict "Цього тижня Олесь читає цікаву книжку про ґанок" | sed 's/.*/[&]/'
  echo
  echo "=== ukrtts check on the sample dictionary"
  "$ukrtts" check "$package/qorZQUkr.dic"  # says in one line when it finds nothing
  echo
  echo "=== the sample dictionary at work"
  "$ukrtts" rewrite --dict "$package/qorZQUkr.dic" "П'ять тис. грн для США, щастя" | sed 's/.*/[&]/'
fi

echo
echo "=== the module's exports and imports"
objdump=i686-w64-mingw32-objdump
module=$package/qorZQUkr.ewk
"$objdump" -p "$module" | grep -E '^Name |^\s+\[ *[0-9]+\] [A-Za-z_]|DLL Name|_etTTSInterface|_SetVolume'
echo "module size: $(stat -c %s "$module") bytes"
