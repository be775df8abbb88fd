"""Reading a gettext .po catalogue: the one parser behind the build's
compiling of it and the test that checks it against the code."""
import ast
import re

PLACEHOLDER = re.compile(r"\{\d\}")


def _string(line):
    # A .po string is a C string literal; Python reads the escapes used (\" \\ \n \t).
    return ast.literal_eval(line)


def read_po(text):
    """The entries as dicts: msgid, msgid_plural (or None), msgstr (a list of
    forms), fuzzy; the header entry (empty msgid) included."""
    entries, entry, field = [], None, None

    def finish():
        if entry is not None:
            entries.append(entry)

    for number, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if not line:
            finish()
            entry, field = None, None
            continue
        if entry is None:
            entry = {"msgid": None, "msgid_plural": None, "msgstr": [], "fuzzy": False, "line": number}
        if line.startswith("#,"):
            entry["fuzzy"] = entry["fuzzy"] or "fuzzy" in line
        elif line.startswith("#"):
            continue
        elif line.startswith('"'):
            if field is None:
                raise ValueError(f"line {number}: a string outside an entry")
            kind, index = field
            if kind == "msgstr":
                entry["msgstr"][index] += _string(line)
            else:
                entry[kind] += _string(line)
        else:
            keyword, _, rest = line.partition(" ")
            match = re.fullmatch(r"msgstr\[(\d)\]", keyword)
            if keyword in ("msgid", "msgid_plural"):
                entry[keyword] = _string(rest)
                field = (keyword, None)
            elif keyword == "msgstr" or match:
                index = int(match.group(1)) if match else 0
                while len(entry["msgstr"]) <= index:
                    entry["msgstr"].append("")
                entry["msgstr"][index] = _string(rest)
                field = ("msgstr", index)
            else:
                raise ValueError(f"line {number}: unknown keyword {keyword!r}")
    finish()
    return entries


def placeholders(text):
    return sorted(PLACEHOLDER.findall(text))
