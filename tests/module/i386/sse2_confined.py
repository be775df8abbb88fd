#!/usr/bin/env python3
"""Checks that in a 32-bit build of the text library only the SSE2 byte loops
(functions whose names end in Sse2) use SSE registers, so the rest runs on a
processor without SSE2, where the load-time choice never calls those loops.

    sse2_confined.py LIBRARY.a [objdump]
"""
import re
import subprocess
import sys


def main(library, objdump="objdump"):
    listing = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", library],
                             check=True, capture_output=True, text=True).stdout
    function, offenders, sse2_functions = None, {}, set()
    for line in listing.splitlines():
        header = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if header:
            function = header.group(1)
        elif function and "%xmm" in line:
            name = function.split("(")[0]
            if re.search(r"Sse2$", name):
                sse2_functions.add(name)
            else:
                offenders.setdefault(function, line.strip())
    for function, line in offenders.items():
        print(f"uses SSE outside the SSE2 loops: {function}: {line}")
    if not sse2_functions:
        print("no SSE2 loops found: is this the 32-bit text library?")
        return 1
    print(f"SSE only in: {', '.join(sorted(sse2_functions))}")
    return 1 if offenders else 0


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
