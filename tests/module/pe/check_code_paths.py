#!/usr/bin/python3
"""Checks that the module holds both sets of byte loops: the SSE2 ones
(pcmpeqb and pmovmskb on SSE registers, which nothing else in the module
uses) and the portable ones, which take memchr from msvcrt.dll.

  check_code_paths.py OBJDUMP FILE
"""
import re
import subprocess
import sys


def main(objdump, path):
    code = subprocess.run([objdump, "-d", "--no-show-raw-insn", path], check=True, capture_output=True,
                          text=True).stdout
    headers = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    findings = []
    for instruction in ("pcmpeqb", "pmovmskb"):
        if not re.search(rf"\b{instruction}\b.*%xmm", code):
            findings.append(f"no {instruction} on SSE registers: the SSE2 loops are missing")
    if not re.search(r"\bmemchr\b", headers):
        findings.append("memchr is not imported: the portable loops are missing")
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
