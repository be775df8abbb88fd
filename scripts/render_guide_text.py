#!/usr/bin/python3
"""Renders a user guide page (package/guide-*.html) as its plain-text twin.

    scripts/render_guide_text.py package/guide-uk.html           # writes package/guide-uk.txt
    scripts/render_guide_text.py --check package/guide-uk.html   # fails if the .txt is stale

The text is for reading line by line with a screen reader in any editor, so it
has no underlines or other runs of symbols: headings are plain lines numbered
"2." and "2.3.", a link to a section starts with that number, lists are "- " items,
preformatted blocks are indented by four spaces and tables become aligned
columns. UTF-8 with a byte-order mark and CR LF line ends, which every Windows
editor opens as such.
"""
import difflib
import html.parser
import pathlib
import sys
import textwrap

WIDTH = 76
KEEP_TOGETHER = "\x00"  # stands for a space inside <code> while lines are wrapped
HEADINGS = {"h2", "h3", "h4", "h5", "h6"}  # numbered; h1 is the title
BLOCKS = {"h1", *HEADINGS, "p", "li", "pre", "caption"}


class GuideParser(html.parser.HTMLParser):
    """Collects the body as a list of blocks: (kind, text, extra)."""

    def __init__(self, section_numbers):
        super().__init__(convert_charrefs=True)
        self.section_numbers = section_numbers  # heading id -> "2.3"
        self.blocks = []
        self.block = None  # [kind, text pieces, extra]
        self.in_body = False
        self.nav_label = None
        self.list_depth = 0
        self.table = None
        self.row = None
        self.cell = None
        self.link_target = None
        self.in_code = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "body":
            self.in_body = True
        elif tag == "nav":
            self.nav_label = attrs.get("aria-label", "")
        elif tag in ("ul", "ol"):
            self.list_depth += 1
        elif tag == "table":
            self.table = {"caption": None, "rows": []}
        elif tag == "tr" and self.table is not None:
            self.row = []
        elif tag in ("td", "th") and self.row is not None:
            self.cell = []
        elif tag == "a":
            self.link_target = attrs.get("href", "")
            number = self.section_numbers.get(self.link_target[1:]) if self.link_target.startswith("#") else None
            if number and self.block is not None:
                if self.nav_label is not None:
                    self.block[2]["number"] = number  # a contents line starts with it
                else:
                    self._text(f"{number}. ")  # as the heading line reads, to search for
        elif tag == "code":
            self.in_code = True
        if tag in BLOCKS and self.in_body:
            extra = {"id": attrs.get("id"), "depth": self.list_depth}
            self.block = [tag, [], extra]

    def handle_endtag(self, tag):
        if tag == "code":
            self.in_code = False
        elif tag == "a":
            self.link_target = None
        elif tag in ("td", "th") and self.cell is not None:
            self.row.append(collapse("".join(self.cell).replace(KEEP_TOGETHER, " ")))
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.table["rows"].append(self.row)
            self.row = None
        elif tag == "table" and self.table is not None:
            self.blocks.append(("table", self.table["caption"], self.table["rows"]))
            self.table = None
        elif tag in ("ul", "ol"):
            self.list_depth -= 1
        elif tag == "nav":
            self.nav_label = None
        if self.block is not None and tag == self.block[0]:
            kind, pieces, extra = self.block
            self.block = None
            text = "".join(pieces)
            if kind == "caption":
                self.table["caption"] = collapse(text)
                return
            if kind == "li" and self.nav_label is not None:
                kind = "contents-item"
                extra["contents"] = self.nav_label
            self.blocks.append((kind, text, extra))

    def handle_data(self, data):
        if self.in_code and self.block is not None and self.block[0] != "pre":
            data = data.replace(" ", KEEP_TOGETHER)  # a command is not broken across lines
        self._text(data)

    def _text(self, data):
        if self.cell is not None:
            self.cell.append(data)
        elif self.block is not None:
            self.block[1].append(data)


def collapse(text):
    return " ".join(text.split())


def section_numbers(source):
    """Heading id -> its number ("3", "3.2"), in document order."""
    numbers, counter = {}, SectionCounter()
    parser = GuideParser({})
    parser.feed(source)
    for kind, _, extra in parser.blocks:
        if kind in HEADINGS:
            number = counter.next(kind)
            if extra.get("id"):
                numbers[extra["id"]] = number
    return numbers


class SectionCounter:
    """Numbers headings "2", "2.3", "2.3.1" ... from h2 down."""

    def __init__(self):
        self.counts = []

    def next(self, tag):
        depth = int(tag[1]) - 1
        self.counts = (self.counts + [0] * depth)[:depth]
        self.counts[-1] += 1
        return ".".join(map(str, self.counts))


def wrap(text, first, rest):
    # A dash stays on the line of the word before it, as typesetting has it.
    text = collapse(text).replace(" \u2014 ", KEEP_TOGETHER + "\u2014 ")
    lines = textwrap.wrap(text, WIDTH, initial_indent=first, subsequent_indent=rest,
                          break_long_words=False, break_on_hyphens=False) or [first.rstrip()]
    return [line.replace(KEEP_TOGETHER, " ") for line in lines]


def render(source):
    numbers = section_numbers(source)
    parser = GuideParser(numbers)
    parser.feed(source)
    lines = []

    def paragraph(new_lines):
        if lines and lines[-1] != "":
            lines.append("")
        lines.extend(new_lines)

    counter = SectionCounter()
    previous = None
    for kind, text, extra in parser.blocks:
        if kind == "h1":
            paragraph(wrap(text, "", ""))
        elif kind in HEADINGS:
            if kind == "h2":
                lines.append("")  # a main part stands out by a second blank line
            paragraph(wrap(text, f"{counter.next(kind)}. ", ""))
        elif kind == "p":
            paragraph(wrap(text, "", ""))
        elif kind == "contents-item":
            if previous != "contents-item":
                paragraph([collapse(extra["contents"])])
            lines.extend(wrap(text, f"  {extra.get('number', '')}. ", "    "))
        elif kind == "li":
            indent = "  " * (extra["depth"] - 1)
            item = wrap(text, indent + "- ", indent + "  ")
            if previous == "li":
                lines.extend(item)
            else:
                paragraph(item)
        elif kind == "pre":
            paragraph(["    " + line if line else "" for line in text.strip("\n").split("\n")])
        elif kind == "table":
            caption, rows = text, extra
            widths = [max(len(row[i]) for row in rows if i < len(row)) for i in range(max(map(len, rows)))]
            table = [caption] if caption else []
            for row in rows:
                table.append("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip())
            paragraph(table)
        previous = kind
    return "\r\n".join(lines).strip("\r\n") + "\r\n"


def text_path(html_path):
    return html_path.with_suffix(".txt")


def main(arguments):
    check = "--check" in arguments
    paths = [pathlib.Path(a) for a in arguments if a != "--check"]
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    stale = False
    for html_path in paths:
        rendered = "\ufeff" + render(html_path.read_text(encoding="utf-8"))
        target = text_path(html_path)
        if not check:
            target.write_bytes(rendered.encode("utf-8"))
            continue
        current = target.read_bytes().decode("utf-8") if target.exists() else ""
        if current != rendered:
            stale = True
            diff = difflib.unified_diff(current.splitlines(), rendered.splitlines(),
                                        str(target), f"rendered from {html_path}", lineterm="")
            print("\n".join(diff))
            print(f"{target} is not the rendering of {html_path}: run scripts/render_guide_text.py {html_path}")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
