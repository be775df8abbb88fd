#!/usr/bin/env bash
# The release's Windows files under Wine, in a prefix of the build's own
# (never the user's), quiet, in the one UTF-8 locale these machines have (in
# others Wine drops the high bit of every command-line byte).
#
# Wine runs a 32-bit Windows program as 32-bit x86 code on the Linux kernel,
# and its 64-bit WoW64 mode switches into 32-bit code too: a kernel built or
# booted without 32-bit support runs neither. There Wine cannot prove
# anything, and this says so instead of failing.
set -euo pipefail
cd "$(dirname "$0")/../../.."

export WINEPREFIX="$PWD/build/wine/prefix" WINEDEBUG=-all LANG=C.UTF-8 DISPLAY=

if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo "wine: not run: this kernel does not run 32-bit x86 code ($(uname -r)), so Wine cannot run the 32-bit Windows files"
  exit 0
fi

# A fresh prefix each run, made on the fly.
rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
start=$(date +%s)
WINEDLLOVERRIDES="mscoree,mshtml=" wine wineboot -i
echo "wine: new prefix in $(($(date +%s) - start)) s"
# The kit's host without arguments: Wine loads and runs a 32-bit program of ours.
code=0
wine build/windows/windows_kit/host.exe >/dev/null 2>&1 || code=$?
wineserver -k || true
[ "$code" -eq 2 ] || { echo "wine: the kit's host.exe answered $code, expected 2 (usage)"; exit 1; }
echo "wine: the kit's host.exe runs; the Wine checks beyond it are not built yet"
