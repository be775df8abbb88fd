#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need; quick when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev   # native, sanitizer and fuzz builds
  googletest libbenchmark-dev                      # tests (built from source) and benchmarks
  g++-mingw-w64-i686 binutils-mingw-w64-i686       # the PE32 module and ukrtts.exe
  gcc-multilib g++-multilib qemu-user              # the i386 test build and its emulator
  python3 python3-pefile                           # reading the built PE file
  libunicorn-dev                                   # running the Windows files under emulation
  wukrainian manpages-uk                           # realistic benchmark data
  tidy                                             # checking the user guides
  time                                             # processor time of a fuzzing campaign
  valgrind                                         # profiles of the rewriting (callgrind)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
