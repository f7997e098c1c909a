#!/usr/bin/env python3
"""make_rc.py against the real templates: a language's sources carry its
texts under the same keys, its layout changes, font and LANGUAGE statement;
a language file that lacks a key, knows one too many or holds a broken
literal, and a layout change to a place that does not exist, stop the build
with the key named."""
import re
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
TRAYR = HERE.parent
sys.path.insert(0, str(TRAYR / 'lang'))
import make_rc  # noqa: E402
import rc_texts  # noqa: E402


class MakeRcTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = Path(self.dir.name)
        self.english = rc_texts.texts(TRAYR)

    def tearDown(self):
        self.dir.cleanup()

    def language(self, texts, layout=None, header='language 0x0411 932 Test'):
        path = self.tmp / 'XYZ.txt'
        path.write_text(header + '\n' + ''.join('%s|%s\n' % kv for kv in texts), encoding='utf-8')
        if layout is not None:
            path.with_suffix('.layout').write_text(layout, encoding='utf-8')
        return path

    @staticmethod
    def places(rc_dir):
        """Every place's four numbers in the sources of rc_dir."""
        out = {}
        for source in rc_texts.SOURCES:
            text = (Path(rc_dir) / source).read_text(encoding='utf-8')
            for item in rc_texts.items(source, text):
                if item.kind == 'place':
                    out[item.key] = [int(n) for n in re.findall(r'-?\d+', text[item.span[0]:item.span[1]])]
        return out

    def translated(self):
        # Every text made distinct and non-ASCII, "" and \n kept as literals.
        return [(k, '訳%d:%s' % (n, v)) for n, (k, v) in enumerate(self.english)]

    def test_every_text_lands_under_its_key_with_layout_font_and_language(self):
        texts = self.translated()
        layout = 'font 9 MS UI Gothic\nwiden IDD_OPTIONS 12 3\nmove IDD_OPTIONS.IDOK 6\n' \
                 'widen IDD_OPTIONS.-1.2 10  # a control without an id\nwiden IDD_CONFIGURE.IDC_CFG_PROXY_ADDR 4\n'
        out = self.tmp / 'out'
        make_rc.build(TRAYR, self.language(texts, layout), out)
        self.assertEqual(texts, rc_texts.texts(out))
        places, english = self.places(out), self.places(TRAYR)
        changed = {k: [a - b for a, b in zip(places[k], english[k])] for k in english if places[k] != english[k]}
        self.assertEqual({'IDD_OPTIONS': [0, 0, 12, 3], 'IDD_OPTIONS.IDOK': [6, 0, 0, 0],
                          'IDD_OPTIONS.-1.2': [0, 0, 10, 0], 'IDD_CONFIGURE.IDC_CFG_PROXY_ADDR': [0, 0, 4, 0]}, changed)
        dialogs = (out / 'dialogs.rc').read_text(encoding='utf-8')
        self.assertNotIn('MS Shell Dlg', dialogs)
        # The wizard's pages keep their size: their sheet lays them out in its own font.
        fonts = dict(re.findall(r'(?ms)^(IDD_\w+) DIALOGEX.*?^FONT (\d+, "[^"]*")', dialogs))
        pages = {'IDD_UPDATE_PAGE1', 'IDD_UPDATE_PAGE2'}
        self.assertEqual({k: '8, "MS UI Gothic"' if k in pages else '9, "MS UI Gothic"' for k in fonts}, fonts)
        self.assertGreater(len(fonts), len(pages))
        main = (out / 'trayr.rc').read_text(encoding='utf-8')
        self.assertIn('#pragma code_page(65001)', main.splitlines()[:3])
        self.assertRegex(main, r'(?m)^LANGUAGE 0x11, 0x01$')

    def test_faults_stop_the_build_naming_the_key(self):
        texts = self.translated()
        cases = [
            ('a missing text', texts[:5] + texts[6:], None, 'missing: ' + texts[5][0]),
            ('an unknown key', texts + [('IDS_NO_SUCH', 'x')], None, 'unknown: IDS_NO_SUCH'),
            ('a lone quote', texts[:1] + [(texts[1][0], 'a " b')] + texts[2:], None,
             'not a valid literal: ' + texts[1][0]),
            ('a change to no place', texts, 'widen IDD_OPTIONS.IDC_NOWHERE 5\n', 'no such place: IDD_OPTIONS.IDC_NOWHERE'),
            ('a change without a number', texts, 'widen IDD_OPTIONS wide\n', 'not a number'),
        ]
        for name, given, layout, message in cases:
            with self.subTest(name):
                layout_file = self.tmp / 'XYZ.layout'
                if layout_file.exists():
                    layout_file.unlink()
                with self.assertRaises(make_rc.LayoutError) as caught:
                    make_rc.build(TRAYR, self.language(given, layout), self.tmp / 'out')
                self.assertIn(message, str(caught.exception))


if __name__ == '__main__':
    unittest.main()
