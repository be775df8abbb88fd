"""Letters that a guide sets apart, as a listener hears them through the module.

A screen reader hands Ukrainian text (lang="uk") to the module, which rewrites
it before the engine speaks: the letter «е» is heard as «э», «и» as «ы», «і» as
«и». Engine spellings (lang="ru") and English go to their own voices as they
stand. A sentence that names letters must still tell them apart once heard:

- two different letters (or letter groups) it quotes or names must not sound
  the same, unless each is named as Ukrainian or as the engine's;
- a letter must not sound like a word of the same sentence ("літера і і");
- in Ukrainian text a letter is quoted: «е», not a bare е among words.
"""
import html.parser
import re
import subprocess

LETTERS = "\u0400-\u04FF"
# A quoted letter or letter group (no longer than the built-in rules' own): «і»,
# «ьо», « Ґ », "і" or “і”; any text in «» counts as quoted.
GROUP = rf"(\s?[{LETTERS}]{{1,3}}\s?)"
QUOTED = re.compile(f"«{GROUP}»|“{GROUP}”|\"{GROUP}\"")
QUOTATION = re.compile(r"«[^»]*»|“[^”]*”|\"[^\"]*\"")
WORD = re.compile(rf"[{LETTERS}A-Za-z0-9'’]+")
SENTENCE_END = re.compile(r"(?<=[.!?])\s+")
# One-letter Ukrainian words, which a bare letter of the same shape is taken for.
ONE_LETTER_WORDS = set("абвжзійоуяєАБВЖЗІЙОУЯЄ")
# Words that say which spelling a letter belongs to, in the guides' two languages.
NAMES = {"українськ": "Ukrainian", "ukrainian": "Ukrainian",
         "російськ": "engine", "руші": "engine", "russian": "engine", "engine": "engine"}
BLOCKS = {"p", "li", "h1", "h2", "h3", "h4", "h5", "h6", "caption", "th", "td", "dt", "dd"}


class Speech(html.parser.HTMLParser):
    """The page's prose as blocks of (character, language) pairs; preformatted text is left out."""

    def __init__(self, source):
        super().__init__(convert_charrefs=True)
        self.blocks = []
        self._langs = []
        self._block = None
        self._pre = 0
        self.feed(source)
        self.close()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if attrs.get("lang"):
            self._langs.append((tag, attrs["lang"]))
        if tag == "pre":
            self._pre += 1
        elif tag in BLOCKS and self._block is None:
            self._block = (tag, [])

    def handle_endtag(self, tag):
        if self._langs and self._langs[-1][0] == tag:
            self._langs.pop()
        if tag == "pre":
            self._pre -= 1
        elif self._block is not None and tag == self._block[0]:
            self.blocks.append(self._block[1])
            self._block = None

    def handle_data(self, data):
        if self._block is not None and not self._pre:
            lang = self._langs[-1][1] if self._langs else None
            self._block[1].extend((character, lang) for character in data)


def sentences(source):
    """(text, languages) of every sentence: languages[i] is the voice of text[i]."""
    for block in Speech(source).blocks:
        text = "".join(character for character, _ in block)
        langs = [lang for _, lang in block]
        start = 0
        for end in [m.start() for m in SENTENCE_END.finditer(text)] + [len(text)]:
            piece = text[start:end]
            if piece.strip():
                yield piece, langs[start:end]
            start = end


def tokens(text, langs, page_lang):
    """Words and letters of a sentence: (kind, shown, lang, name), kind "letter" or "word"."""
    found, taken = [], set()
    for match in QUOTED.finditer(text):
        content = next(group for group in match.groups() if group is not None)
        offset = match.start() + 1
        found.append((match.start(), "letter", content, langs[offset + (content[0] == " ")]))
        taken.update(range(match.start(), match.end()))
    for match in WORD.finditer(text):
        if match.start() in taken:
            continue
        word, lang = match.group(), langs[match.start()]
        bare_letter = (len(word) == 1 and re.match(f"[{LETTERS}]", word)
                       and not (page_lang == "uk" and lang == "uk" and word in ONE_LETTER_WORDS))
        found.append((match.start(), "letter" if bare_letter else "word", word, lang))
    found.sort()
    named = []
    for index, (_, kind, shown, lang) in enumerate(found):
        name = None
        if kind == "letter":  # "українська літера «е»", "the Russian letter “э”"
            for _, before_kind, before, _ in found[max(0, index - 3):index]:
                for stem, spelling in NAMES.items():
                    if before_kind == "word" and before.lower().startswith(stem):
                        name = spelling
        named.append((kind, shown, lang, name))
    return named


def heard_forms(words, ukrtts):
    """What the module makes of each Ukrainian word, through ukrtts and the built-in rules alone."""
    words = sorted(set(words))
    if not words:
        return {}
    result = subprocess.run([ukrtts, "rewrite", "--no-dict"], input="\n".join(words) + "\n",
                            capture_output=True, text=True, encoding="utf-8", check=True)
    # Each output line is the text between the two spaces the module adds.
    return dict(zip(words, (line[1:-1] for line in result.stdout.split("\n"))))


def audible_problems(source, page_lang, ukrtts):
    """Sentences in which two letters, or a letter and a word, come out the same."""
    found = [(text, tokens(text, langs, page_lang)) for text, langs in sentences(source)]
    found = [(text, items) for text, items in found if any(kind == "letter" for kind, _, _, _ in items)]
    heard = heard_forms([shown for _, items in found for _, shown, lang, _ in items if lang == "uk"], ukrtts)

    def sound(shown, lang):
        return (heard[shown] if lang == "uk" else shown).strip().lower()

    problems = []
    for text, items in found:
        sentence = " ".join(text.split())
        letters = [(shown, lang, name) for kind, shown, lang, name in items if kind == "letter"]
        quoted = " ".join(QUOTATION.findall(text))
        words = [(shown, lang) for kind, shown, lang, _ in items if kind == "word"]
        for index, (shown, lang, name) in enumerate(letters):
            # A letter alone (a table cell) needs no quotes.
            if (page_lang == "uk" and lang == "uk" and text.strip() != shown
                    and not re.search(rf"(?<![{LETTERS}]){re.escape(shown)}(?![{LETTERS}])", quoted)):
                problems.append(f"{sentence}\n  the letter {shown} is not quoted: write «{shown}»")
            for other, other_lang, other_name in letters[index + 1:]:
                if other.strip().lower() == shown.strip().lower() and other_lang == lang:
                    continue
                told_apart = name and other_name and name != other_name
                if sound(shown, lang) == sound(other, other_lang) and not told_apart:
                    problems.append(f"{sentence}\n  «{shown}» and «{other}» are both heard as "
                                    f"«{sound(shown, lang)}»")
            for word, word_lang in words:
                if sound(word, word_lang) == sound(shown, lang):
                    problems.append(f"{sentence}\n  the letter «{shown}» is heard as «{sound(shown, lang)}», "
                                    f"as is the word «{word}» beside it")
    return list(dict.fromkeys(problems))
