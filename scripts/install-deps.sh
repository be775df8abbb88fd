#!/usr/bin/env bash
# Installs the Debian and npm packages the builds and tests need; quick when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev   # native, sanitizer and fuzz builds
  googletest libbenchmark-dev                      # tests (built from source) and benchmarks
  g++-mingw-w64-i686 binutils-mingw-w64-i686       # the PE32 module and ukrtts.exe
  gcc-multilib g++-multilib qemu-user              # the i386 test build and its emulator
  python3 python3-pefile                           # reading the built PE file
  libunicorn-dev                                   # running the Windows files under emulation
  wukrainian manpages-uk                           # realistic benchmark data
  tidy chromium                                    # checking the user guides
  time                                             # processor time of a fuzzing campaign
  wine wine32:i386                                 # the Windows files on Wine, real threads
  valgrind                                         # profiles of the rewriting (callgrind)
)

# wine32 is an i386 package: the architecture must be known before the check.
foreign_arch=false
dpkg --print-foreign-architectures | grep -qx i386 || foreign_arch=true

# Node.js drives Chromium in the guide checks; a machine that has it from
# elsewhere keeps its own, with the npm that came with it.
command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  ! $foreign_arch || $sudo dpkg --add-architecture i386
  # A sibling's install may hold the dpkg lock for a while.
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

# puppeteer-core and axe-core for the guide checks, exactly as locked, into the
# folder's own node_modules; done again only when the lock file changes.
browser=$(dirname "$0")/../tests/docs/browser
if ! cmp -s "$browser/package-lock.json" "$browser/node_modules/.installed-lock.json"; then
  echo "Installing the guide checks' npm packages"
  (cd "$browser" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$browser/package-lock.json" "$browser/node_modules/.installed-lock.json"
fi
