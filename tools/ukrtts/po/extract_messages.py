"""The messages of ukrtts's code, as gettext's xgettext finds them: the
English text of each Tr, Say, SayCount (its two forms) and Translatable
call whose text is written out in the call."""
import pathlib
import re
import sys

CALL = re.compile(r"\b(Tr|Say|SayCount|Count|Translatable)\s*\(")
LITERAL = re.compile(r'\s*"((?:[^"\\]|\\.)*)"')
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'", "?": "?"}


def _unescape(text):
    return re.sub(r"\\(.)", lambda m: ESCAPES[m.group(1)], text)


def _literal_group(source, at):
    """The concatenated string literals starting at `at` (after blanks), and where they end."""
    parts = []
    while True:
        match = LITERAL.match(source, at)
        if not match:
            return ("".join(parts) if parts else None), at
        parts.append(_unescape(match.group(1)))
        at = match.end()


def messages(source):
    """(msgid, msgid_plural or None) for each call in the source, in order."""
    found = []
    for call in CALL.finditer(source):
        at = call.end()
        if call.group(1) in ("SayCount", "Count"):
            comma = source.find(",", at)  # after the count
            one, at = _literal_group(source, comma + 1)
            if one is None:
                continue
            comma = source.find(",", at)
            many, _ = _literal_group(source, comma + 1)
            found.append((one, many))
        else:
            text, _ = _literal_group(source, at)
            if text is not None:
                found.append((text, None))
    return found


def all_messages(folder):
    found = {}
    for path in sorted(pathlib.Path(folder).glob("*.cpp")):
        for msgid, plural in messages(path.read_text(encoding="utf-8")):
            found.setdefault(msgid, plural)
    return found


if __name__ == "__main__":
    for msgid, plural in all_messages(sys.argv[1]).items():
        print(repr(msgid), repr(plural) if plural else "")
