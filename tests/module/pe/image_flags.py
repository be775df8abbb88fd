#!/usr/bin/python3
"""The properties of a Windows image that the loader and binary analysers check,
one row each, for the two Windows files of the release.

  image_flags.py check module|tool FILE   every row on FILE; one line per row
  image_flags.py prove module|tool FILE   every row's faults, each put into a copy
                                          of FILE: that row, and no other, must
                                          fail on the copy (and all pass on FILE)

Exits 1 when a row fails (check) or a row misses its fault or another row
catches it (prove).
"""
import sys
from dataclasses import dataclass, field

import pefile

# What each file may import from and which sections it may have: a section
# nobody uses is dead weight at best and, for unwind tables nothing
# registers, a trap for whoever reads the file.
MODULE_SECTIONS = {
    ".text": "code", ".data": "initialised data", ".rdata": "constants", ".bss": "zeroed data",
    ".edata": "the two export names", ".idata": "imports",
    ".CRT": "the C run time's start-up and TLS callback tables", ".tls": "the run time's implicit TLS",
    ".reloc": "base relocations, so the image can load anywhere",
}
KINDS = {
    "module": {
        "dlls": {"qorold.dll", "qorzq.dll", "kernel32.dll", "msvcrt.dll"},
        "sections": MODULE_SECTIONS,
    },
    "tool": {
        "dlls": {"kernel32.dll", "msvcrt.dll", "shell32.dll"},
        # ukrtts catches std::bad_alloc: on i686 C++ exceptions unwind by these
        # DWARF tables, which the C++ start-up registers with the unwinder.
        "sections": {**MODULE_SECTIONS, ".eh_frame": "the C++ unwinder's tables (ukrtts catches bad_alloc)"},
    },
}

SCN = pefile.SECTION_CHARACTERISTICS
DLL = pefile.DLL_CHARACTERISTICS
BASERELOC = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]
# Some moment after 2001: a linker that stamps the time writes one like it.
A_LINK_TIME = 1765800000


def section_name(pe, section):
    """The section's name; a name longer than eight bytes (".eh_frame") is
    "/offset" into the string table after the symbols, which strip keeps."""
    name = section.Name.rstrip(b"\0")
    if name.startswith(b"/") and name[1:].isdigit() and pe.FILE_HEADER.PointerToSymbolTable:
        table = pe.FILE_HEADER.PointerToSymbolTable + 18 * pe.FILE_HEADER.NumberOfSymbols
        start = table + int(name[1:])
        name = pe.__data__[start:pe.__data__.find(b"\0", start)]
    return name.decode("ascii", "replace")


def section_named(pe, name):
    return next(s for s in pe.sections if section_name(pe, s) == name)


# Each check takes the parsed image and the file's kind, and returns what is
# wrong (empty when the row holds).

def check_relocations(pe, kind):
    found = []
    if pe.OPTIONAL_HEADER.DATA_DIRECTORY[BASERELOC].Size == 0 or not getattr(pe, "DIRECTORY_ENTRY_BASERELOC", None):
        found.append("no base relocations: the loader cannot move the image")
    if pe.FILE_HEADER.IMAGE_FILE_RELOCS_STRIPPED:
        found.append("relocations marked stripped")
    if not pe.OPTIONAL_HEADER.IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE:
        found.append("DYNAMIC_BASE off: loaded at the same address every time")
    return found


def check_nx(pe, kind):
    return [] if pe.OPTIONAL_HEADER.IMAGE_DLLCHARACTERISTICS_NX_COMPAT else ["NX_COMPAT off"]


def check_no_seh(pe, kind):
    if pe.FILE_HEADER.Machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]:
        return []
    if pe.OPTIONAL_HEADER.IMAGE_DLLCHARACTERISTICS_NO_SEH:
        return []
    config = getattr(pe, "DIRECTORY_ENTRY_LOAD_CONFIG", None)
    if config is not None and getattr(config.struct, "SEHandlerTable", 0) and getattr(config.struct, "SEHandlerCount", 0):
        return []
    return ["neither NO_SEH nor a safe-handler table: Windows would dispatch an exception to any handler address"]


def check_writable_code(pe, kind):
    return [f"section {section_name(pe, s)} is writable and executable"
            for s in pe.sections if s.IMAGE_SCN_MEM_WRITE and s.IMAGE_SCN_MEM_EXECUTE]


def check_shared(pe, kind):
    return [f"section {section_name(pe, s)} is writable and shared between processes"
            for s in pe.sections if s.IMAGE_SCN_MEM_WRITE and s.IMAGE_SCN_MEM_SHARED]


def check_sections(pe, kind):
    allowed = KINDS[kind]["sections"]
    return [f"section {section_name(pe, s)}, which nothing uses" for s in pe.sections if section_name(pe, s) not in allowed]


def check_imports(pe, kind):
    allowed = KINDS[kind]["dlls"]
    names = [entry.dll.decode("ascii", "replace") for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    return [f"imports from {name}" for name in names if name.lower() not in allowed]


def check_time_stamps(pe, kind):
    found = []
    if pe.FILE_HEADER.TimeDateStamp:
        found.append(f"header time stamp {pe.FILE_HEADER.TimeDateStamp}")
    export = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if export is not None and export.struct.TimeDateStamp:
        found.append(f"export directory time stamp {export.struct.TimeDateStamp}")
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        if entry.struct.TimeDateStamp:
            found.append(f"import of {entry.dll.decode('ascii', 'replace')} bound at time {entry.struct.TimeDateStamp}")
    for entry in getattr(pe, "DIRECTORY_ENTRY_DEBUG", []):
        if entry.struct.TimeDateStamp:
            found.append(f"debug directory time stamp {entry.struct.TimeDateStamp}")
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if resources is not None and resources.struct.TimeDateStamp:
        found.append(f"resource directory time stamp {resources.struct.TimeDateStamp}")
    return found


def check_checksum(pe, kind):
    stored, computed = pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum()
    return [] if stored == computed else [f"header checksum {stored:#x}, the file sums to {computed:#x}"]


# Each fault changes a parsed copy of a file of the kind given in place; it
# returns False when the file has nothing it applies to (the tool has no
# export directory).

def clear_dll_flag(flag):
    def fault(pe, kind):
        pe.OPTIONAL_HEADER.DllCharacteristics &= ~DLL[flag]
        return True
    return fault


def mark_relocations_stripped(pe, kind):
    pe.FILE_HEADER.Characteristics |= pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"]
    return True


def drop_relocation_directory(pe, kind):
    pe.OPTIONAL_HEADER.DATA_DIRECTORY[BASERELOC].VirtualAddress = 0
    pe.OPTIONAL_HEADER.DATA_DIRECTORY[BASERELOC].Size = 0
    return True


def add_section_flag(name, flag):
    def fault(pe, kind):
        section_named(pe, name).Characteristics |= SCN[flag]
        return True
    return fault


def rename_constants_section(pe, kind):
    section_named(pe, ".rdata").Name = b".stab\0\0\0"  # old debug information
    return True


def import_from_user32(pe, kind):
    kernel32 = next(e for e in pe.DIRECTORY_ENTRY_IMPORT if e.dll.lower() == b"kernel32.dll")
    pe.set_bytes_at_rva(kernel32.struct.Name, b"USER32.dll\0")
    return True


def stamp_header(pe, kind):
    pe.FILE_HEADER.TimeDateStamp = A_LINK_TIME
    return True


def stamp_exports(pe, kind):
    export = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if export is None:
        return False
    export.struct.TimeDateStamp = A_LINK_TIME
    return True


def stale_checksum(pe, kind):
    pe.OPTIONAL_HEADER.CheckSum ^= 0x10
    return True


@dataclass
class Row:
    name: str
    check: object
    faults: dict = field(default_factory=dict)  # description -> fault(pe, kind)


ROWS = [
    Row("relocations present and ASLR on", check_relocations, {
        "DYNAMIC_BASE cleared": clear_dll_flag("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"),
        "relocations marked stripped": mark_relocations_stripped,
        "base relocation directory emptied": drop_relocation_directory}),
    Row("NX on", check_nx, {"NX_COMPAT cleared": clear_dll_flag("IMAGE_DLLCHARACTERISTICS_NX_COMPAT")}),
    Row("NO_SEH or a safe-handler table (32-bit)", check_no_seh,
        {"NO_SEH cleared": clear_dll_flag("IMAGE_DLLCHARACTERISTICS_NO_SEH")}),
    Row("no section writable and executable", check_writable_code,
        {".text made writable": add_section_flag(".text", "IMAGE_SCN_MEM_WRITE")}),
    Row("no writable shared section", check_shared,
        {".data made shared": add_section_flag(".data", "IMAGE_SCN_MEM_SHARED")}),
    Row("only sections the image uses", check_sections,
        {".rdata renamed .stab": rename_constants_section}),
    Row("imports only from the allowed DLLs", check_imports, {"KERNEL32.dll renamed USER32.dll": import_from_user32}),
    Row("no time stamp", check_time_stamps, {
        "header stamped": stamp_header, "export directory stamped": stamp_exports}),
    Row("header checksum right", check_checksum, {"checksum off by one bit": stale_checksum}),
]


def failing_rows(data, kind):
    pe = pefile.PE(data=data)
    return {row.name: problems for row in ROWS if (problems := row.check(pe, kind))}


def apply_fault(data, fault, kind, resum):
    """The file with the fault in it; its checksum made right again unless
    the fault is the checksum's own, so that each copy has one fault."""
    pe = pefile.PE(data=data)
    if not fault(pe, kind):
        return None
    broken = bytes(pe.write())
    if resum:
        pe = pefile.PE(data=broken)
        pe.OPTIONAL_HEADER.CheckSum = pe.generate_checksum()
        broken = bytes(pe.write())
    return broken


def check(kind, path):
    data = open(path, "rb").read()
    failed = failing_rows(data, kind)
    for row in ROWS:
        problems = failed.get(row.name)
        print(f"{path}: {'FAIL' if problems else 'ok  '} {row.name}" + (f": {'; '.join(problems)}" if problems else ""))
    return 1 if failed else 0


def prove(kind, path):
    data = open(path, "rb").read()
    wrong = []
    if failing_rows(data, kind):
        wrong.append("the file itself fails a row: nothing to prove on it")
    for row in ROWS:
        applied = 0
        for description, fault in row.faults.items():
            broken = apply_fault(data, fault, kind, resum=row.check is not check_checksum)
            if broken is None:
                continue
            applied += 1
            failed = set(failing_rows(broken, kind))
            verdict = "caught by this row alone" if failed == {row.name} else f"rows failing: {sorted(failed)}"
            print(f"{path}: {row.name}: {description}: {verdict}")
            if failed != {row.name}:
                wrong.append(f"{row.name}: {description}: expected this row alone to fail, got {sorted(failed)}")
        if not applied:
            wrong.append(f"{row.name}: none of its faults applies to this file")
    for line in wrong:
        print(f"{path}: {line}")
    return 1 if wrong else 0


def main(argv):
    if len(argv) != 4 or argv[1] not in ("check", "prove") or argv[2] not in KINDS:
        print(__doc__, file=sys.stderr)
        return 2
    return (check if argv[1] == "check" else prove)(argv[2], argv[3])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
