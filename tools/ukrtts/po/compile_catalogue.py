"""Compiles a gettext .po catalogue into a C++ table that messages.cpp
includes: each message's English text, then its forms in UTF-8 and in
Windows-1251, sorted by the English bytes for a binary search."""
import pathlib
import sys

from po_catalogue import read_po


def literal(text):
    out = []
    for byte in text:
        if byte in b'"\\?':
            out.append("\\" + chr(byte))
        elif 0x20 <= byte < 0x7F:
            out.append(chr(byte))
        else:
            out.append(f"\\{byte:03o}")  # three octal digits: never read on into the next character
    return '"' + "".join(out) + '"'


def windows_1251(text):
    # Help holds symbols Windows-1251 lacks (␠) and is written in UTF-8 alone;
    # every other message has a Windows-1251 form (the catalogue test says so).
    try:
        return text.encode("cp1251")
    except UnicodeEncodeError:
        return b""


def main(source, target):
    rows = []
    for entry in read_po(pathlib.Path(source).read_text(encoding="utf-8")):
        if not entry["msgid"] or entry["fuzzy"] or not all(entry["msgstr"]):
            continue
        forms = entry["msgstr"] if entry["msgid_plural"] is not None else entry["msgstr"][:1]
        if len(forms) not in (1, 3):
            raise SystemExit(f"{source}: {entry['msgid']!r} has {len(forms)} forms")
        forms = forms + [forms[0]] * (3 - len(forms))
        rows.append((entry["msgid"].encode("utf-8"), forms))
    rows.sort()
    lines = ["// Generated from " + pathlib.Path(source).name + " by compile_catalogue.py: edit the .po file."]
    for english, forms in rows:
        utf8 = ", ".join(literal(f.encode("utf-8")) for f in forms)
        cp1251 = ", ".join(literal(windows_1251(f)) for f in forms)
        lines.append(f"{{{literal(english)},\n {{{utf8}}},\n {{{cp1251}}}}},")
    pathlib.Path(target).write_text("\n".join(lines) + "\n", encoding="ascii")


if __name__ == "__main__":
    main(*sys.argv[1:])
