#!/usr/bin/python3
"""The guide checks must refuse the faults they are there for, and pass sound pages."""
import importlib.util
import os
import pathlib
import sys
import tempfile
import unittest

import check_guides as checks

_spec = importlib.util.spec_from_file_location("render_guide_text", checks.RENDERER)
renderer = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(renderer)

GOOD = """<!DOCTYPE html><html lang="uk"><head><meta charset="utf-8"><title>t</title></head><body>
<h1>Guide</h1>
<h2 id="a">A</h2><h3 id="a1">A one</h3><p>See <a href="#b">B</a>.</p>
<h2 id="b">B</h2>
<table id="builtin-rules"><tr><th>Rule</th><th>Pattern</th><th>Replacement</th></tr>
<tr><th>1</th><td><code>е</code></td><td><code lang="ru">э</code></td></tr>
<tr><th>2</th><td><code> Ґ </code> (space, Ґ, space)</td><td><code lang="ru">твэрдегэ</code></td></tr></table>
</body></html>"""

TOOL_RULES = ["е=э", " Ґ =твэрдегэ"]


def page(body, lang="uk"):
    return checks.Page(f'<html lang="{lang}"><body>{body}</body></html>')


class StructureTest(unittest.TestCase):
    def test_a_sound_page_passes(self):
        self.assertEqual(checks.structure_problems(checks.Page(GOOD), "uk"), [])

    def test_each_fault_is_named(self):
        cases = [
            # (what is wrong, page body, its language, the language expected, words the report must hold)
            ("skipped level", '<h1>T</h1><h3 id="x">X</h3>', "uk", "uk", "skipped"),
            ("h2 before the h1", '<h2 id="x">X</h2><h1>T</h1>', "uk", "uk", "first heading is h2"),
            ("two h1", "<h1>T</h1><h1>U</h1>", "uk", "uk", "2 h1"),
            ("no h1", '<h2 id="x">X</h2>', "uk", "uk", "0 h1"),
            ("wrong language", "<h1>T</h1>", "uk", "en", 'expected lang="en"'),
            ("empty heading", '<h1>T</h1><h2 id="x"> </h2>', "uk", "uk", "empty h2"),
            ("heading without id", "<h1>T</h1><h2>X</h2>", "uk", "uk", "no id"),
            ("dangling link", '<h1>T</h1><p><a href="#nowhere">there</a></p>', "uk", "uk", "does not exist"),
            ("link without text", '<h1 id="t">T</h1><p><a href="#t"> </a></p>', "uk", "uk", "has no text"),
            ("twice the same id", '<h1>T</h1><h2 id="x">X</h2><h2 id="x">Y</h2>', "uk", "uk", 'id "x" is used twice'),
            ("layout table", "<h1>T</h1><table><tr><td>menu</td><td>text</td></tr></table>", "uk", "uk", "layout"),
            ("presentation role", '<h1>T</h1><table role="presentation"><tr><th>a</th></tr></table>', "uk", "uk",
             "layout"),
            ("Ukrainian in an English voice", "<h1>T</h1><p>the word Київ</p>", "en", "en", "Київ"),
            ("Ukrainian inside English inside Ukrainian", '<h1>T</h1><p lang="en">say <span>Київ</span></p>', "uk", "uk",
             "Київ"),
            ("nested table", "<h1>T</h1><table><tr><th>a</th><td><table><tr><th>b</th></tr></table></td></tr>"
                             "</table>", "uk", "uk", "nested"),
            ("engine spelling read as Ukrainian", "<h1>T</h1><p>шаблон Кыййив</p>", "uk", "uk", "Кыййив (mark it"),
            ("engine spelling in an English page", '<h1>T</h1><p>write <span lang="uk">Олэсь</span></p>', "en", "en",
             "Олэсь (mark it"),
            ("Ukrainian marked as the engine's", '<h1>T</h1><p><span lang="ru">Київ</span></p>', "uk", "uk",
             "(lang=\"ru\"): Київ"),
        ]
        for name, body, page_lang, lang, words in cases:
            with self.subTest(name):
                report = "\n".join(checks.structure_problems(page(body, page_lang), lang))
                self.assertIn(words, report)

    def test_ukrainian_marked_in_an_english_page_passes(self):
        body = '<h1>T</h1><p>the word <span lang="uk">Київ</span> and <code lang="uk">е</code></p>'
        self.assertEqual(checks.structure_problems(page(body, "en"), "en"), [])

    def test_each_spelling_in_its_own_voice_passes(self):
        # A text half rewritten, with letters of both spellings, suits neither voice and is let be.
        body = ('<h1>T</h1><p>Київ стає <span lang="ru">Кыййив</span>, <code>"Кыєва"</code>, '
                '<span lang="en">the word</span> <span lang="ru">Олэсь</span></p>')
        self.assertEqual(checks.structure_problems(page(body), "uk"), [])

    def test_missing_lang_is_refused(self):
        problems = checks.structure_problems(checks.Page("<html><body><h1>T</h1></body></html>"), "uk")
        self.assertEqual(problems, ['<html lang="None">, expected lang="uk"'])


class OutlineTest(unittest.TestCase):
    def test_translations_must_share_their_sections(self):
        model = page('<h1>T</h1><h2 id="a">A</h2><h3 id="a1">1</h3><h2 id="b">B</h2>')
        cases = [
            ("same outline, other words", '<h1>Т</h1><h2 id="a">А</h2><h3 id="a1">1</h3><h2 id="b">Б</h2>', None),
            ("a section missing", '<h1>T</h1><h2 id="a">A</h2><h2 id="b">B</h2>', "has 0 h3"),
            ("a level changed", '<h1>T</h1><h2 id="a">A</h2><h2 id="a1">1</h2><h2 id="b">B</h2>', "has 3 h2"),
            ("sections swapped", '<h1>T</h1><h2 id="b">B</h2><h3 id="a1">1</h3><h2 id="a">A</h2>', "heading 2"),
        ]
        for name, body, words in cases:
            with self.subTest(name):
                report = "\n".join(checks.same_outline_problems(model, "en", page(body), "uk"))
                if words is None:
                    self.assertEqual(report, "")
                else:
                    self.assertIn(words, report)


class PlainTextTest(unittest.TestCase):
    def test_symbol_runs_are_refused_and_command_lines_are_not(self):
        cases = [
            ("Title\n=====\n", True),
            ("Title\n-----\n", True),
            ("* * *\n***\n", True),
            ("ukrtts rewrite --trace\n", False),
            ('rule 2 "и" -> "ы"\n', False),
            ("Volume=100\n", False),
        ]
        for text, refused in cases:
            with self.subTest(text):
                self.assertEqual(bool(checks.text_problems(text)), refused)


class RulesTableTest(unittest.TestCase):
    def test_table_agrees_with_the_tool(self):
        self.assertEqual(checks.rules_problems(checks.Page(GOOD), TOOL_RULES), [])

    def test_disagreements_are_named(self):
        cases = [
            ("a replacement changed", GOOD.replace('<code lang="ru">э</code>', "<code>ы</code>"), "rule 1"),
            ("spaces of rule 15 lost", GOOD.replace("<code> Ґ </code>", "<code>Ґ</code>"), "rule 2"),
            ("a row missing", GOOD.replace('<tr><th>1</th><td><code>е</code></td><td><code lang="ru">э</code></td></tr>', ""),
             "lists 1 built-in rules, the tool 2"),
            ("misnumbered", GOOD.replace("<th>2</th>", "<th>3</th>"), "row 2 is numbered '3'"),
            ("no table", GOOD.replace('id="builtin-rules"', ""), "builtin-rules"),
        ]
        for name, source, words in cases:
            with self.subTest(name):
                self.assertIn(words, "\n".join(checks.rules_problems(checks.Page(source), TOOL_RULES)))


# Stands in for ukrtts: prints its arguments and the dictionary it finds, and fails for "check".
FAKE_TOOL = """#!/usr/bin/python3
import pathlib, sys
print(" ".join(sys.argv[1:]))
print(pathlib.Path("qorZQUkr.dic").read_bytes().decode("cp1251"), end="")
sys.exit(1 if sys.argv[1] == "check" else 0)
"""


class ExamplesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.tool = pathlib.Path(self.folder.name) / "ukrtts"
        self.tool.write_text(FAKE_TOOL)
        self.tool.chmod(0o755)

    def tearDown(self):
        self.folder.cleanup()

    def problems(self, body, options=("--trace",)):
        source = f'<html lang="en"><body><pre id="dic">а=б\nв=г</pre>{body}</body></html>'
        return checks.example_problems(checks.Page(source), str(self.tool), set(options))

    def test_documented_output_is_compared_with_what_the_command_prints(self):
        cases = [
            ("the same", '<pre id="run-x" data-dictionary="dic">ukrtts rewrite "Київ"</pre>'
                         '<pre id="out-x">rewrite Київ\nа=б\nв=г</pre>', None),
            ("other output", '<pre id="run-x" data-dictionary="dic">ukrtts rewrite "Київ"</pre>'
                             '<pre id="out-x">rewrite Кыййив\nа=б\nв=г</pre>', "the guide shows"),
            ("first and last lines", '<pre id="run-x" data-dictionary="dic">ukrtts rules</pre>'
                                     '<pre id="out-x" data-part="ends">rules\nв=г</pre>', None),
            ("exit status", '<pre id="run-x" data-dictionary="dic">ukrtts check f</pre>'
                            '<pre id="out-x">check f\nа=б\nв=г</pre>', "exit status 1, the guide says 0"),
            ("exit status stated", '<pre id="run-x" data-dictionary="dic" data-status="1">ukrtts check f</pre>'
                                   '<pre id="out-x">check f\nа=б\nв=г</pre>', None),
            ("no output shown", '<pre id="run-x" data-dictionary="dic">ukrtts rules</pre>', "no <pre"),
            ("an option the tool lacks is passed over", '<pre id="run-x" data-dictionary="dic">ukrtts rules --grep a'
                                                         '</pre><pre id="out-x">wrong</pre>', None),
        ]
        for name, body, words in cases:
            with self.subTest(name):
                report = "\n".join(self.problems(body))
                if words is None:
                    self.assertEqual(report, "")
                else:
                    self.assertIn(words, report)


# Stands in for ukrtts rewrite --no-dict with three of the built-in rules, in their order.
FAKE_REWRITER = """#!/usr/bin/python3
import sys
for line in sys.stdin.read().split("\\n")[:-1]:
    for pattern, replacement in (("е", "э"), ("и", "ы"), ("і", "и")):
        line = line.replace(pattern, replacement).replace(pattern.upper(), replacement.upper())
    print(" " + line + " ")
"""


class AudibleTest(unittest.TestCase):
    """Letters a sentence sets apart must still differ once the module has rewritten them."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.tool = pathlib.Path(self.folder.name) / "ukrtts"
        self.tool.write_text(FAKE_REWRITER)
        self.tool.chmod(0o755)

    def problems(self, body, lang="uk"):
        source = f'<html lang="{lang}"><body>{body}</body></html>'
        return "\n".join(checks.audible.audible_problems(source, lang, str(self.tool)))

    def test_letters_heard_the_same_are_refused(self):
        cases = [
            # (what is wrong, page body, its language, words the report must hold)
            ("the sentence of the earlier guide", "<p>Пишіть э замість українського е, ы замість и, и замість і.</p>",
             "uk", "«э» and «е» are both heard as «э»"),
            ("quoted but not named", '<p>Пишіть «<span lang="ru">э</span>» замість «е».</p>', "uk",
             "«э» and «е» are both heard as «э»"),
            ("only one of the two named", '<p>Пишіть «<span lang="ru">ы</span>» замість української «и».</p>', "uk",
             "«ы» and «и» are both heard as «ы»"),
            ("a letter beside the word that sounds the same", "<p>Літера «і» і літера «е».</p>", "uk",
             "the letter «і» is heard as «и», as is the word «і»"),
            ("a bare letter among words", "<p>Замініть е на «є».</p>", "uk", "the letter е is not quoted"),
            ("the English guide's Cyrillic", '<p>Write <span lang="uk">э</span> for the Ukrainian '
                                             '<span lang="uk">е</span>.</p>', "en",
             "«э» and «е» are both heard as «э»"),
        ]
        for name, body, lang, words in cases:
            with self.subTest(name):
                self.assertIn(words, self.problems(body, lang))

    def test_letters_told_apart_pass(self):
        cases = [
            ("named by their spelling", '<p>Пишіть російську «<span lang="ru">э</span>» замість української «е».</p>',
             "uk"),
            ("different once heard", "<p>Літера «і» стала літерою «и».</p>", "uk"),
            ("the same letter twice", "<p>Літера «е» так і залишається «е».</p>", "uk"),
            ("a letter alone in a table cell", "<table><tr><td>е</td><td>э</td></tr></table>", "uk"),
            ("preformatted text is no sentence", "<pre>е=э\nи=ы</pre>", "uk"),
            ("one-letter words are words", "<p>Я бачу «е» у слові.</p>", "uk"),
            ("English, named", '<p>Write the Russian letter “<span lang="ru">э</span>” for the Ukrainian '
                               '“<span lang="uk">е</span>”.</p>', "en"),
        ]
        for name, body, lang in cases:
            with self.subTest(name):
                self.assertEqual(self.problems(body, lang), "")


class VersionTest(unittest.TestCase):
    def test_the_guide_names_the_build_version(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        cases = [
            ('<p id="version">Version 1.2.0</p>', []),
            ('<p id="version">Version 1.2.0 <a href="x.zip">qorZQUkr-1.2.0.zip</a></p>', []),
            ('<p id="version">Version 1.2.01</p>', ["says 'Version 1.2.01', the build is 1.2.0"]),
            ('<p>Version 1.2.0</p>', ["says '', the build is 1.2.0"]),
            ('<p id="version">Version 1.2.0</p><pre>certutil -hashfile qorZQUkr-1.1.0.zip SHA256</pre>',
             ["names qorZQUkr-1.1.0, the build is 1.2.0"]),
        ]
        for body, expected in cases:
            with self.subTest(body):
                guide = pathlib.Path(folder.name) / "guide.html"
                guide.write_text(f'<html lang="en"><body>{body}</body></html>', encoding="utf-8")
                problems = checks.command_version("1.2.0", str(guide))
                self.assertEqual(len(problems), len(expected), problems)
                for problem, words in zip(problems, expected):
                    self.assertIn(words, problem)


class RenderingTest(unittest.TestCase):
    def test_a_small_page_as_plain_text(self):
        source = """<html lang="en"><body><h1>Guide</h1>
<nav aria-label="Contents"><ul><li><a href="#use">Use</a></li><li><a href="#fix">Fix</a></li></ul></nav>
<h2 id="use">Use</h2><h3 id="run">Run</h3><h4 id="now">Now</h4>
<p>Now please type <code>ukrtts rewrite --no-dict "Київ"</code> and listen, or see <a href="#fix">Fix</a>.</p>
<pre> км = киломэтрив </pre>
<ul><li>one</li><li>two</li></ul>
<h2 id="fix">Fix</h2><table><caption>Rules</caption><tr><th>Rule</th><th>Pattern</th></tr>
<tr><th>1</th><td><code>е</code></td></tr></table></body></html>"""
        expected = [
            "Guide", "",
            "Contents", "  1. Use", "  2. Fix", "",
            "1. Use", "",
            "1.1. Run", "",
            "1.1.1. Now", "",
            # A command stays on one line, and a link names the section's number.
            "Now please type", 'ukrtts rewrite --no-dict "Київ" and', "listen, or see 2. Fix.", "",
            "     км = киломэтрив ", "",
            "- one", "- two", "",
            "2. Fix", "",
            "Rules", "Rule  Pattern", "1     е",
        ]
        renderer.WIDTH = 40
        try:
            self.assertEqual(renderer.render(source), "\r\n".join(expected) + "\r\n")
        finally:
            renderer.WIDTH = 76


if __name__ == "__main__":
    sys.path.insert(0, ".")
    unittest.main()
