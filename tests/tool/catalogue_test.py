"""Every message of ukrtts has its Ukrainian translation, with the same
placeholders, in every plural form; the catalogue holds nothing the code no
longer says; and each translation has a Windows-1251 form, as the module's
users read it."""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "ukrtts" / "po"))

from extract_messages import all_messages  # noqa: E402
from po_catalogue import placeholders, read_po  # noqa: E402


def problems(code_folder, catalogue):
    found = []
    in_code = all_messages(code_folder)
    entries = {e["msgid"]: e for e in read_po(catalogue.read_text(encoding="utf-8")) if e["msgid"]}
    for msgid, plural in in_code.items():
        entry = entries.get(msgid)
        if entry is None:
            found.append(f"no translation: {msgid!r}")
            continue
        if entry["fuzzy"]:
            found.append(f"fuzzy: {msgid!r}")
        if entry["msgid_plural"] != plural:
            found.append(f"plural form {entry['msgid_plural']!r} in the catalogue, {plural!r} in the code: {msgid!r}")
        forms = entry["msgstr"]
        if len(forms) != (3 if plural else 1) or not all(forms):
            found.append(f"{len([f for f in forms if f])} translated forms: {msgid!r}")
        wanted = sorted(set(placeholders(msgid) + placeholders(plural or "")))
        for form in forms:
            if sorted(set(placeholders(form))) != wanted:
                found.append(f"placeholders {placeholders(form)} instead of {wanted}: {form!r}")
            try:
                form.encode("cp1251")
            except UnicodeEncodeError as error:
                if not msgid.startswith("Usage"):  # help is written in UTF-8 alone
                    found.append(f"no Windows-1251 form ({error}): {form!r}")
    for msgid in entries:
        if msgid not in in_code:
            found.append(f"not in the code any more: {msgid!r}")
    return found


def main():
    found = problems(ROOT / "tools" / "ukrtts", ROOT / "tools" / "ukrtts" / "po" / "uk.po")
    # The check itself must see a fault: a placeholder dropped from a translation.
    catalogue = (ROOT / "tools" / "ukrtts" / "po" / "uk.po").read_text(encoding="utf-8")
    broken = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "/tmp") / "uk-broken.po"
    broken.write_text(catalogue.replace('msgstr "невідомий параметр \'{1}\'"', 'msgstr "невідомий параметр"'),
                      encoding="utf-8")
    if not problems(ROOT / "tools" / "ukrtts", broken):
        found.append("a translation without its placeholder went unnoticed")
    broken.unlink()
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
