#!/usr/bin/python3
"""Checks the user guides as a screen-reader user and a dictionary author meet them.

    check_guides.py tidy TIDY GUIDE.html...
    check_guides.py structure LANG=GUIDE.html...     (the first guide is the model for the others)
    check_guides.py text GUIDE.html...               (the .txt beside each)
    check_guides.py rules UKRTTS GUIDE.html...
    check_guides.py examples UKRTTS GUIDE.html...
    check_guides.py audible UKRTTS GUIDE.html...     (letters a sentence sets apart, as the module says them)
    check_guides.py version VERSION GUIDE.html...

Each command prints what is wrong and exits 1, or exits 0 in silence.
"""
import html.parser
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

import audible

HERE = pathlib.Path(__file__).resolve().parent
RENDERER = HERE.parent.parent / "scripts" / "render_guide_text.py"

# Underlines and rules drawn with symbols, which a screen reader reads out one by one.
SYMBOL_RUN = re.compile(r"([=\-_*~#+])\1{2,}")
CYRILLIC = re.compile(r"[\u0400-\u04FF]+")
# Letters of the engine's spelling that Ukrainian lacks, and Ukrainian letters the
# engine's spelling lacks: a word with only one kind is in that spelling,
# whatever its lang says (a word half rewritten, with both, suits no voice).
ENGINE_ONLY = re.compile(r"[эыёъЭЫЁЪ]")
UKRAINIAN_ONLY = re.compile(r"[іїєґІЇЄҐ]")


class Page(html.parser.HTMLParser):
    """What the checks need of a page: its language, headings, links and tables."""

    def __init__(self, source):
        super().__init__(convert_charrefs=True)
        self.lang = None
        self.headings = []  # (level, id, text)
        self.ids = []
        self.links = []  # (href, text)
        self.tables = []  # {"th": count, "role": ..., "id": ..., "rows": [[cell, ...]], "nested": bool}
        self.unmarked_ukrainian = []  # Cyrillic words a screen reader would read in another language's voice
        self.misvoiced = []  # (word, lang): an engine spelling read as Ukrainian, or Ukrainian as the engine's
        self.texts = {}  # id -> text of the element, for short ones such as the version
        self._texts = []  # [id, pieces] of the open elements with an id
        self._langs = []  # (tag, lang) of the open elements that set a language
        self.pres = {}  # id -> {"attrs": {...}, "text": verbatim}
        self._pre = None
        self._heading = None
        self._link = None
        self._tables = []  # open tables, innermost last
        self._cell = None
        self._code = None
        self.feed(source)
        self.close()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if attrs.get("lang"):
            self._langs.append((tag, attrs["lang"]))
        if attrs.get("id"):
            self.ids.append(attrs["id"])
            self._texts.append([tag, attrs["id"], []])
        if tag == "html":
            self.lang = attrs.get("lang")
        elif re.fullmatch(r"h[1-6]", tag):
            self._heading = [int(tag[1]), attrs.get("id"), []]
        elif tag == "a" and "href" in attrs:
            self._link = [attrs["href"], []]
        elif tag == "pre" and attrs.get("id"):
            self._pre = {"attrs": attrs, "text": []}
            self.pres[attrs["id"]] = self._pre
        elif tag == "table":
            table = {"th": 0, "role": attrs.get("role"), "id": attrs.get("id"), "rows": [],
                     "nested": bool(self._tables)}
            self._tables.append(table)
            self.tables.append(table)
        elif tag == "tr" and self._tables:
            self._tables[-1]["rows"].append([])
        elif tag in ("td", "th") and self._tables:
            if tag == "th":
                self._tables[-1]["th"] += 1
            self._cell = {"text": [], "code": None}
        elif tag == "code" and self._cell is not None and self._cell["code"] is None:
            self._code = []

    def handle_endtag(self, tag):
        if self._langs and self._langs[-1][0] == tag:
            self._langs.pop()
        if self._texts and self._texts[-1][0] == tag:
            _, element_id, pieces = self._texts.pop()
            self.texts[element_id] = " ".join("".join(pieces).split())
        if re.fullmatch(r"h[1-6]", tag) and self._heading:
            level, heading_id, text = self._heading
            self.headings.append((level, heading_id, " ".join("".join(text).split())))
            self._heading = None
        elif tag == "a" and self._link:
            self.links.append((self._link[0], " ".join("".join(self._link[1]).split())))
            self._link = None
        elif tag == "code" and self._code is not None:
            self._cell["code"] = "".join(self._code)  # verbatim: spaces in a rule are meant
            self._code = None
        elif tag in ("td", "th") and self._cell is not None and self._tables:
            self._tables[-1]["rows"][-1].append(self._cell)
            self._cell = None
        elif tag == "table" and self._tables:
            self._tables.pop()
        elif tag == "pre" and self._pre is not None:
            self._pre["text"] = "".join(self._pre["text"])
            self._pre = None

    def handle_data(self, data):
        lang = self._langs[-1][1] if self._langs else None
        if lang not in ("uk", "ru"):
            self.unmarked_ukrainian += CYRILLIC.findall(data)
        else:
            for word in CYRILLIC.findall(data):
                engine, ukrainian = bool(ENGINE_ONLY.search(word)), bool(UKRAINIAN_ONLY.search(word))
                if (lang == "uk" and engine and not ukrainian) or (lang == "ru" and ukrainian and not engine):
                    self.misvoiced.append((word, lang))
        for text in self._texts:
            text[2].append(data)
        for sink in (self._heading and self._heading[2], self._link and self._link[1],
                     self._cell and self._cell["text"], self._code, self._pre and self._pre["text"]):
            if sink is not None:
                sink.append(data)


def structure_problems(page, lang):
    """Headings, language, links and tables of one page."""
    problems = []
    if page.lang != lang:
        problems.append(f'<html lang="{page.lang}">, expected lang="{lang}"')
    levels = [level for level, _, _ in page.headings]
    if levels.count(1) != 1:
        problems.append(f"{levels.count(1)} h1 headings, expected exactly one")
    if levels and levels[0] != 1:
        problems.append(f"the first heading is h{levels[0]}, not h1")
    for (before, _, _), (level, _, text) in zip(page.headings, page.headings[1:]):
        if level > before + 1:
            problems.append(f'h{level} "{text}" follows h{before}: a level is skipped')
    for level, heading_id, text in page.headings:
        if not text:
            problems.append(f"an empty h{level}")
        if level > 1 and not heading_id:
            problems.append(f'h{level} "{text}" has no id to link to')
    for duplicate in sorted({i for i in page.ids if page.ids.count(i) > 1}):
        problems.append(f'id "{duplicate}" is used twice')
    for href, text in page.links:
        if not text:
            problems.append(f'a link to "{href}" has no text')
        if href.startswith("#") and href[1:] not in page.ids:
            problems.append(f'the link "{text}" points to "{href}", which does not exist')
    if page.unmarked_ukrainian:
        words = ", ".join(sorted(set(page.unmarked_ukrainian))[:10])
        problems.append(f'Cyrillic text outside lang="uk" or "ru", read in the wrong voice: {words}')
    engine = sorted({word for word, lang in page.misvoiced if lang == "uk"})
    if engine:
        problems.append(f'the engine\'s spelling marked as Ukrainian, so the module rewrites it once more: '
                        f'{", ".join(engine[:10])} (mark it lang="ru")')
    ukrainian = sorted({word for word, lang in page.misvoiced if lang == "ru"})
    if ukrainian:
        problems.append(f'Ukrainian marked as the engine\'s spelling (lang="ru"): {", ".join(ukrainian[:10])}')
    for table in page.tables:
        name = table["id"] or "a table"
        if table["nested"]:
            problems.append(f"{name} is nested in another table: layout, not data")
        if table["th"] == 0 or table["role"] in ("presentation", "none"):
            problems.append(f"{name} has no header cells: a table used for layout")
    return problems


def same_outline_problems(model, model_name, page, name):
    """The translations must have the same sections, in the same order, at the same levels."""
    outline = [(level, heading_id) for level, heading_id, _ in model.headings]
    other = [(level, heading_id) for level, heading_id, _ in page.headings]
    if outline == other:
        return []
    problems = []
    for level in sorted({level for level, _ in outline + other}):
        a, b = sum(1 for l, _ in outline if l == level), sum(1 for l, _ in other if l == level)
        if a != b:
            problems.append(f"{name} has {b} h{level} headings, {model_name} has {a}")
    for position, (a, b) in enumerate(zip(outline, other), 1):
        if a != b:
            problems.append(f"heading {position}: {name} has h{b[0]} #{b[1]}, {model_name} has h{a[0]} #{a[1]}")
            break
    return problems or [f"{name} and {model_name} differ in their headings"]


def text_problems(text):
    """A plain-text guide: no symbol runs for underlines or rules."""
    return [f"line {number}: a run of symbols, read out one by one: {line.strip()!r}"
            for number, line in enumerate(text.splitlines(), 1) if SYMBOL_RUN.search(line)]


def documented_rules(page):
    """(number, pattern, replacement) of each row of the built-in rules table."""
    tables = [t for t in page.tables if t["id"] == "builtin-rules"]
    if len(tables) != 1:
        return None
    rows = []
    for row in tables[0]["rows"]:
        if len(row) == 3 and row[1]["code"] is not None:
            rows.append(("".join(row[0]["text"]).strip(), row[1]["code"], row[2]["code"]))
    return rows


def rules_problems(page, dic_lines):
    """The documented table against the tool's own list of the built-in rules."""
    rows = documented_rules(page)
    if rows is None:
        return ['no single table with id="builtin-rules"']
    actual = [tuple(line.split("=", 1)) for line in dic_lines]
    problems = []
    if len(rows) != len(actual):
        problems.append(f"the guide lists {len(rows)} built-in rules, the tool {len(actual)}")
    for position, (row, rule) in enumerate(zip(rows, actual), 1):
        number, pattern, replacement = row
        if number != str(position):
            problems.append(f"row {position} is numbered {number!r}")
        if (pattern, replacement) != rule:
            problems.append(f"rule {position}: the guide says {pattern!r} -> {replacement!r}, "
                            f"the tool {rule[0]!r} -> {rule[1]!r}")
    return problems


def example_problems(page, ukrtts, options):
    """Runs each documented command (a <pre id="run-NAME">) in a folder holding the
    dictionary it names, and compares what it prints with <pre id="out-NAME">."""
    problems = []
    for pre_id, run in page.pres.items():
        if not pre_id.startswith("run-"):
            continue
        name = pre_id[len("run-"):]
        attrs, command = run["attrs"], shlex.split(run["text"])
        missing = [word for word in command if word.startswith("-") and word.split("=")[0] not in options]
        if missing:
            print(f"{name}: not checked, this ukrtts has no {' '.join(missing)}")
            continue
        expected = page.pres.get(f"out-{name}")
        dictionary = page.pres.get(attrs.get("data-dictionary", ""))
        if expected is None or dictionary is None:
            problems.append(f"{name}: no <pre id=\"out-{name}\"> or no dictionary {attrs.get('data-dictionary')!r}")
            continue
        with tempfile.TemporaryDirectory() as folder:
            encoding = dictionary["attrs"].get("data-encoding", "cp1251")
            (pathlib.Path(folder) / "qorZQUkr.dic").write_bytes((dictionary["text"] + "\n").encode(encoding))
            result = subprocess.run([ukrtts, *command[1:]], cwd=folder, capture_output=True)
        output = result.stdout.decode("utf-8", errors="replace").split("\n")[:-1]
        shown = expected["text"].split("\n")
        if expected["attrs"].get("data-part") == "ends":  # the first line and the last ones
            output = output[:1] + output[len(output) - len(shown) + 1:]
        if output != shown:
            problems.append(f"{name}: the guide shows\n  " + "\n  ".join(shown) +
                            f"\nbut {run['text']} prints\n  " + "\n  ".join(output))
        status = int(attrs.get("data-status", "0"))
        if result.returncode != status:
            problems.append(f"{name}: exit status {result.returncode}, the guide says {status}")
    return problems


def read_page(path):
    return Page(pathlib.Path(path).read_text(encoding="utf-8"))


def command_tidy(tidy, *guides):
    problems = []
    for guide in guides:
        # Priority 1 accessibility checks on top of the markup's own.
        result = subprocess.run([tidy, "-quiet", "-errors", "--accessibility-check", "1", guide],
                                capture_output=True, text=True)
        report = (result.stdout + result.stderr).strip()
        if result.returncode != 0 or report:
            problems.append(f"{guide}: tidy exit status {result.returncode}\n{report}")
    return problems


def command_structure(*pairs):
    problems, pages = [], []
    for pair in pairs:
        lang, guide = pair.split("=", 1)
        page = read_page(guide)
        problems += [f"{guide}: {p}" for p in structure_problems(page, lang)]
        pages.append((guide, page))
    model_name, model = pages[0]
    for name, page in pages[1:]:
        problems += same_outline_problems(model, model_name, page, name)
    return problems


def command_text(*guides):
    problems = []
    for guide in guides:
        text_path = pathlib.Path(guide).with_suffix(".txt")
        problems += [f"{text_path}: {p}" for p in text_problems(text_path.read_text(encoding="utf-8-sig"))]
    result = subprocess.run([sys.executable, str(RENDERER), "--check", *guides], capture_output=True, text=True)
    if result.returncode != 0:
        problems.append(result.stdout + result.stderr)
    return problems


def command_rules(ukrtts, *guides):
    result = subprocess.run([ukrtts, "rules", "--no-dict", "--format", "dic"], capture_output=True)
    if result.returncode != 0:
        return [f"ukrtts rules failed: {result.stderr.decode(errors='replace')}"]
    dic_lines = result.stdout.decode("utf-8").split("\n")[:-1]
    problems = []
    for guide in guides:
        problems += [f"{guide}: {p}" for p in rules_problems(read_page(guide), dic_lines)]
    return problems


def command_examples(ukrtts, *guides):
    ukrtts = str(pathlib.Path(ukrtts).resolve())  # the examples run in folders of their own
    help_text = subprocess.run([ukrtts, "--help"], capture_output=True, text=True).stdout
    options = set(re.findall(r"--?[a-z][a-z-]*", help_text))
    problems = []
    for guide in guides:
        problems += [f"{guide}: {p}" for p in example_problems(read_page(guide), ukrtts, options)]
    return problems


def command_audible(ukrtts, *guides):
    ukrtts = str(pathlib.Path(ukrtts).resolve())
    problems = []
    for guide in guides:
        page = read_page(guide)
        source = pathlib.Path(guide).read_text(encoding="utf-8")
        problems += [f"{guide}: {p}" for p in audible.audible_problems(source, page.lang, ukrtts)]
    return problems


def command_version(version, *guides):
    """Each guide names the version it describes, the build's own."""
    problems = []
    for guide in guides:
        shown = read_page(guide).texts.get("version", "")
        if not re.search(rf"(?<![\d.]){re.escape(version)}(?![\d.])", shown):
            problems.append(f'{guide}: the element id="version" says {shown!r}, the build is {version}')
        # The release's own file names, as in the commands that check a download.
        source = pathlib.Path(guide).read_text(encoding="utf-8")
        for named in sorted(set(re.findall(r"qorZQUkr-(\d[\d.]*\d)", source)) - {version}):
            problems.append(f"{guide}: names qorZQUkr-{named}, the build is {version}")
    return problems


COMMANDS = {"tidy": command_tidy, "structure": command_structure, "text": command_text, "rules": command_rules,
            "examples": command_examples, "audible": command_audible, "version": command_version}


def main(arguments):
    if len(arguments) < 2 or arguments[0] not in COMMANDS:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = COMMANDS[arguments[0]](*arguments[1:])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
