#!/usr/bin/env python3
"""Tests of the publishing tool: it reads the shared corpus of manifests as
the engine does (external/pwlsrv/tests/manifests, read by pwlsrv_core_test
too), and never signs what an engine would refuse.

    pwlpublish_test.py CORPUS-FOLDER
"""
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pwlpublish  # noqa: E402

CORPUS = None
GOOD_DIST = {"Product": "keepmark", "Installed": "1.0-2.0.65535", "Version": "2.1.1", "File": "keepmark-2.1.msi",
             "Description": "Faster scans.", "Arguments": "/qb"}


class Corpus(unittest.TestCase):
    def test_every_manifest_reads_as_its_index_says(self):
        cases = 0
        with open(os.path.join(CORPUS, "cases.txt")) as index:
            for line in index:
                if not line.strip() or line.startswith("#"):
                    continue
                name, expected = line.rstrip("\n").split(" ", 1)
                with open(os.path.join(CORPUS, name), "rb") as f:
                    body = f.read()
                try:
                    pwlpublish.check_body(body)
                    got = "accepted"
                except pwlpublish.Refused as refused:
                    got = "refused %d %s" % (refused.line, refused.reason)
                self.assertEqual(got, expected, name)
                cases += 1
        self.assertGreaterEqual(cases, 20)


class Publishing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.keys = tempfile.mkdtemp()
        cls.key = os.path.join(cls.keys, "test.pem")
        cls.public = os.path.join(cls.keys, "test.pub")
        assert pwlpublish.main(["genkey", cls.key, "--public", cls.public, "--bits", "2048"]) == 0

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.keys)

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        with open(os.path.join(self.folder, "keepmark-2.1.msi"), "wb") as f:
            f.write(b"package")
        self.addCleanup(shutil.rmtree, self.folder)

    def dist(self, name="keepmark-2.1", **values):
        fields = dict(GOOD_DIST, **values)
        with open(os.path.join(self.folder, name + ".dist"), "w", encoding="utf-8") as f:
            f.write("[Distribution]\n" + "".join("%s=%s\n" % item for item in fields.items()))

    def build(self, *extra):
        return pwlpublish.main(["build", self.folder, "--key", self.key] + list(extra))

    def published(self):
        path = os.path.join(self.folder, "manifest.txt")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def test_what_the_engine_refuses_is_never_signed(self):
        cases = [
            ("a product name with a blank", {"Product": "keep mark"}, []),
            ("version ranges with blanks", {"Installed": "1.0 - 2.0"}, []),
            ("an https address", {"Url": "https://h/keepmark-2.1.msi"}, []),
            ("1,100-character arguments", {"Arguments": "/q" + "x" * 1098}, []),
            ("text the client cannot show", {"Description": "Schneller \u00fcberall."}, []),
            ("a serial above 2^63-1", {}, ["--serial", str(2 ** 63)]),
        ]
        for what, values, extra in cases:
            self.dist(**values)
            self.assertEqual(self.build(*extra), 1, what)
            self.assertIsNone(self.published(), what)
        # Two descriptions whose names differ only in case.
        self.dist()
        self.dist("Keepmark-2.1")
        self.assertEqual(self.build(), 1)
        self.assertIsNone(self.published())

    def test_serials_strictly_increase(self):
        self.dist()
        self.assertEqual(self.build("--serial", str(2 ** 63 - 1 - 1)), 0)
        first = self.published()
        for serial in (2 ** 63 - 2, 5):  # the last published, and below it
            self.assertEqual(self.build("--serial", str(serial)), 1, serial)
            self.assertEqual(self.published(), first, serial)
        self.assertEqual(self.build(), 0)
        self.assertEqual(pwlpublish.published(self.folder)["serial"], 2 ** 63 - 1)
        self.assertEqual(self.build(), 1, "no serial is left above 2^63-1")

    def test_a_manifest_is_signed_for_its_feed_and_expires(self):
        self.dist()
        before = int(time.time())
        self.assertEqual(self.build("--feed", "keepmark-beta"), 0)
        manifest = pwlpublish.published(self.folder)
        self.assertEqual(manifest["feed"], "keepmark-beta")
        self.assertTrue(before + 90 * 86400 <= manifest["expires"] <= int(time.time()) + 90 * 86400)
        self.assertEqual(pwlpublish.main(["check", self.folder, "--public", self.public]), 0)
        # Signed again without a new release: the next serial, a new expiry,
        # the same feed and distributions.
        self.assertEqual(pwlpublish.main(["resign", self.folder, "--key", self.key,
                                          "--expires", "2030-01-01T00:00:00Z"]), 0)
        again = pwlpublish.published(self.folder)
        self.assertEqual(again["serial"], manifest["serial"] + 1)
        self.assertEqual(again["expires"], 1893456000)
        self.assertEqual((again["feed"], again["dists"]), (manifest["feed"], manifest["dists"]))
        self.assertEqual(pwlpublish.main(["check", self.folder, "--public", self.public]), 0)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    CORPUS = sys.argv.pop(1)
    unittest.main(verbosity=1)
