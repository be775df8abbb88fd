#!/usr/bin/python3
"""The package checks must refuse a package that overwrites the user's files, and pass a sound one."""
import pathlib
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_package as checks  # noqa: E402

SOUND = ["qorZQUkr-1.0.0/module/qorZQUkr.ewk", "qorZQUkr-1.0.0/samples/qorZQUkr.dic.sample",
         "qorZQUkr-1.0.0/samples/qorzq.ini.sample", "qorZQUkr-1.0.0/guide-uk.html"]
# The earlier release: everything in one folder, the samples under the live names.
FLAT = ["qorZQUkr-1.0.0/qorZQUkr.ewk", "qorZQUkr-1.0.0/qorZQUkr.dic", "qorZQUkr-1.0.0/qorzq.ini"]


class PackageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def zip_of(self, names):
        path = pathlib.Path(self.folder.name) / "release.zip"
        with zipfile.ZipFile(path, "w") as archive:
            for name in names:
                archive.writestr(name, f"shipped {name}")
        return path

    def test_user_files_survive_every_way_of_unpacking(self):
        self.assertEqual(checks.user_file_problems(self.zip_of(SOUND)), [])

    def test_a_package_that_overwrites_them_is_refused(self):
        cases = [
            ("flat, live names", FLAT,
             ["qorZQUkr-1.0.0/qorZQUkr.dic: the package carries a file under a name the user keeps",
              "unpacked the top folder's content: the user's qorZQUkr.dic was overwritten",
              "unpacked every file into one folder: the user's qorzq.ini was overwritten"]),
            ("the name in other letter case, in a subfolder", SOUND + ["qorZQUkr-1.0.0/samples/QORZQ.INI"],
             ["qorZQUkr-1.0.0/samples/QORZQ.INI: the package carries a file under a name the user keeps"]),
            ("no module at all", ["qorZQUkr-1.0.0/guide-uk.html"],
             ["unpacked as packed: no qorZQUkr.ewk came out of the package"]),
        ]
        for name, members, expected in cases:
            with self.subTest(name):
                problems = checks.user_file_problems(self.zip_of(members))
                for problem in expected:
                    self.assertIn(problem, problems)

    def test_the_guides_must_name_every_file(self):
        guide = pathlib.Path(self.folder.name) / "guide.html"
        guide.write_text('<h2 id="package">P</h2><p><code>module</code> <code>qorZQUkr.ewk</code> '
                         '<code>samples</code> <code>qorZQUkr.dic.sample</code> <code>guide-uk.html</code></p>'
                         '<h2 id="next">N</h2><p><code>qorzq.ini.sample</code></p>', encoding="utf-8")
        problems = checks.listing_problems(self.zip_of(SOUND), [str(guide)])
        self.assertEqual(problems, [f"{guide}: the section on the package does not name qorzq.ini.sample"])


if __name__ == "__main__":
    unittest.main()
