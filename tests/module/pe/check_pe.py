#!/usr/bin/python3
"""Checks built PE files the way a Windows loader and a careful user would see them.

  check_pe.py module FILE              the module: identity, exports, the engine's imports, size
                                       (the loader's flags and sections: image_flags.py)
  check_pe.py nothrow NM FILE          FILE (with its symbol table) holds no code that throws or
                                       unwinds C++ exceptions; NM is the target's nm
  check_pe.py standalone FILE...       needs no MinGW run-time DLLs
  check_pe.py exports FILE NAME...     exports exactly these names (the kit's fake libraries)

Prints one line per finding; exits 1 when there is any.
"""
import os
import re
import subprocess
import sys

import pefile

MODULE_NAME = b"qorZQUkr.ewk"
MODULE_EXPORTS = {b"GetTTSInterface", b"_GetTTSInterface"}
# The two engine libraries, each with the one name the module takes from it.
ENGINE_IMPORTS = {"qorold.dll": [b"_etTTSInterface"], "qorzq.dll": [b"_SetVolume"]}
RUNTIME_DLL_PREFIXES = ("libstdc++", "libgcc", "libwinpthread")
# With no C++ run time linked in, the module is small; the run time alone is
# several times this.
MODULE_MAX_BYTES = 64 * 1024
# What throwing, catching and unwinding bring along: any of them in the module
# means some code on its path can end the host by an exception (a failed
# throw, a thread's first exception without memory, or an unwinder that finds
# no tables all end in abort()). Names without the i386 underscore.
THROWING_SYMBOLS = {
    "__cxa_throw", "__cxa_allocate_exception", "__cxa_begin_catch", "__cxa_rethrow",
    "__gxx_personality_v0", "__gxx_personality_sj0",
    "_Unwind_RaiseException", "_Unwind_Resume", "_Unwind_SjLj_RaiseException", "_Unwind_SjLj_Resume",
    "__emutls_get_address", "__register_frame_info", "__deregister_frame_info",
}
# The C++ library's throwing helpers (std::__throw_out_of_range_fmt and the
# like), mangled: code calling them throws even when built without exceptions.
THROWING_HELPER = re.compile(r"_ZSt\d+__throw_")


def load(path):
    return pefile.PE(path, fast_load=False)


def export_names(pe):
    directory = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    return [] if directory is None else [(s.name, s.address, s.forwarder) for s in directory.symbols]


def imports(pe):
    """{lower-case DLL name: (DLL name as written, [(name, ordinal)])}"""
    result = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        name = entry.dll.decode("ascii")
        result[name.lower()] = (name, [(i.name, i.ordinal if i.import_by_ordinal else None) for i in entry.imports])
    return result


def check_module(path):
    pe = load(path)
    findings = []
    if pe.FILE_HEADER.Machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]:
        findings.append(f"machine is {pe.FILE_HEADER.Machine:#x}, not i386")
    if pe.OPTIONAL_HEADER.Magic != pefile.OPTIONAL_HEADER_MAGIC_PE:
        findings.append("not a PE32 file")
    if not pe.FILE_HEADER.IMAGE_FILE_DLL:
        findings.append("the DLL flag is not set")

    directory = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if directory is None:
        findings.append("no export directory")
    else:
        name = pe.get_string_at_rva(directory.struct.Name)
        if name != MODULE_NAME:
            findings.append(f"export directory names the module {name!r}, not {MODULE_NAME!r}")
        symbols = export_names(pe)
        names = sorted(s[0] for s in symbols if s[0] is not None)
        if names != sorted(MODULE_EXPORTS) or len(symbols) != len(MODULE_EXPORTS):
            findings.append(f"exports {symbols!r}, expected exactly {sorted(MODULE_EXPORTS)!r}")
        if len({s[1] for s in symbols}) != 1:
            findings.append(f"the export names reach different addresses: {symbols!r}")
        if any(s[2] for s in symbols):
            findings.append("an export is forwarded to another DLL")

    found = imports(pe)
    for dll, names in ENGINE_IMPORTS.items():
        if dll not in found:
            findings.append(f"does not import from {dll}")
            continue
        written, members = found[dll]
        if written != dll:
            findings.append(f"imports {written!r}, expected the name {dll!r}")
        if members != [(n, None) for n in names]:
            findings.append(f"imports {members!r} from {dll}, expected exactly {names!r} by name")

    size = os.path.getsize(path)
    if size > MODULE_MAX_BYTES:
        findings.append(f"{size} bytes, more than {MODULE_MAX_BYTES}: has a run time been linked in?")
    return findings


def check_nothrow(nm, path):
    """Every symbol, defined or only referenced (weakly too), that belongs to throwing or unwinding."""
    listing = subprocess.run([nm, path], capture_output=True, text=True, check=True).stdout
    symbols = [line.split()[-1] for line in listing.splitlines() if line.strip()]
    if not symbols:
        return ["no symbol table: give the unstripped copy"]
    found = set()
    for symbol in symbols:
        name = symbol[1:] if symbol.startswith("_") else symbol  # the i386 prefix
        if name in THROWING_SYMBOLS or THROWING_HELPER.match(name):
            found.add(name)
    return [f"holds or uses {name}" for name in sorted(found)]


def check_standalone(path):
    runtime = [written for written, _ in imports(load(path)).values()
               if written.lower().startswith(RUNTIME_DLL_PREFIXES)]
    return [f"needs MinGW run-time DLLs: {runtime}"] if runtime else []


def check_exports(path, expected):
    names = sorted(s[0] for s in export_names(load(path)) if s[0] is not None)
    wanted = sorted(n.encode("ascii") for n in expected)
    return [] if names == wanted else [f"exports {names!r}, expected exactly {wanted!r}"]


def main(argv):
    if len(argv) < 3 or argv[1] not in ("module", "standalone", "exports", "nothrow"):
        print(__doc__, file=sys.stderr)
        return 2
    command, files = argv[1], argv[2:]
    if command == "module":
        results = {f: check_module(f) for f in files}
    elif command == "nothrow":
        results = {files[1]: check_nothrow(files[0], files[1])} if len(files) == 2 else None
        if results is None:
            print(__doc__, file=sys.stderr)
            return 2
    elif command == "standalone":
        results = {f: check_standalone(f) for f in files}
    else:
        results = {files[0]: check_exports(files[0], files[1:])}
    failed = False
    for path, findings in results.items():
        for finding in findings:
            print(f"{path}: {finding}")
            failed = True
        if not findings:
            print(f"{path}: {command} checks passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
