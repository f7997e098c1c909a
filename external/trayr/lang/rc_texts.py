#!/usr/bin/env python3
"""kmtray's translatable texts, named by one rule shared by the extraction and
the build of each language's module (make_rc.py).

Keys:
  IDS_NAME                   a string of the string table
  IDD_NAME                   a dialog's caption
  IDD_NAME.IDC_NAME          a control's text (IDOK, IDCANCEL as well)
  IDD_NAME.-1.N              the N-th (from 1) control with id -1 and a text
  IDR_NAME.POPUP.N           the N-th (from 1) popup of a menu
  IDR_NAME.ID_NAME           a menu item
A text is the literal as it stands between the quotes in the .rc file:
\\n is a line break, "" a quote, %1/%d/%s/%% are inserts.

The same names give a dialog's or a control's place (x, y, width, height):
IDD_NAME its size, IDD_NAME.IDC_NAME and IDD_NAME.-1.N a control's, also of
a control without a text (an edit, a combo box, a placeholder).

Usage: rc_texts.py RC_DIR > ENU.txt
"""
import re
import sys
from pathlib import Path

_LITERAL = r'"((?:[^"]|"")*)"'
_PLACE = r'(-?\d+)\s*,\s*(-?\d+)\s*,\s*(-?\d+)\s*,\s*(-?\d+)'
# The files each kind of key lives in.
SOURCES = ('strings.rc', 'dialogs.rc', 'trayr.rc')


class Item:
    """A named literal or place: key, kind ('text' or 'place'), the span of
    the literal's inside or of the four numbers in the file's text, file."""

    def __init__(self, key, kind, span, value, source):
        self.key, self.kind, self.span, self.value, self.source = key, kind, span, value, source


def _string_table(text, source):
    for m in re.finditer(r'^\s*(IDS_\w+)\s+' + _LITERAL, text, re.M):
        yield Item(m.group(1), 'text', m.span(2), m.group(2), source)


def _statements(body, offset):
    """Joins a dialog's continued lines into one statement each: (start of
    its first line in the file, its text with the lines as they stand)."""
    start, end = None, None
    pos = 0
    for line in body.splitlines(True):
        here = pos
        pos += len(line)
        stripped = line.rstrip('\r\n')
        code = stripped.split('//')[0].rstrip() if not stripped.strip().startswith('//') else ''
        if not code.strip():
            continue
        if start is not None and re.match(r'\s+\S', code) and body[start:end].split('//')[0].rstrip().endswith(','):
            end = here + len(stripped)
            continue
        if start is not None:
            yield offset + start, body[start:end]
        start, end = here + len(stripped) - len(stripped.lstrip()), here + len(stripped)
    if start is not None:
        yield offset + start, body[start:end]


def _dialogs(text, source):
    for m in re.finditer(r'^(IDD_\w+)\s+DIALOGEX\s+' + _PLACE + r'(.*?)^BEGIN\s*$(.*?)^END\s*$', text, re.M | re.S):
        name, head, body = m.group(1), m.group(6), m.group(7)
        yield Item(name, 'place', (m.start(2), m.end(5)), None, source)
        cap = re.search(r'^CAPTION\s+' + _LITERAL, head, re.M)
        if cap:
            yield Item(name, 'text', (m.start(6) + cap.start(1), m.start(6) + cap.end(1)), cap.group(1), source)
        anon = 0
        for at, stmt in _statements(body, m.start(7)):
            c = re.match(r'(\w+)\s+' + _LITERAL + r'\s*,\s*(-1|\w+)', stmt)
            if not c:
                e = re.match(r'(?:EDITTEXT|COMBOBOX|LISTBOX|SCROLLBAR)\s+(\w+)\s*,', stmt)
                p = e and re.search(_PLACE, stmt[e.end():])
                if p:
                    yield Item('%s.%s' % (name, e.group(1)), 'place',
                               (at + e.end() + p.start(1), at + e.end() + p.end(4)), None, source)
                continue
            if c.group(1) == 'ICON':
                continue
            literal, ident = c.group(2), c.group(3)
            if ident == '-1':
                if not literal:
                    continue
                anon += 1
                key = '%s.-1.%d' % (name, anon)
            else:
                key = '%s.%s' % (name, ident)
            if literal:
                yield Item(key, 'text', (at + c.start(2), at + c.end(2)), literal, source)
            p = re.search(_PLACE, stmt[c.end():])
            if p:
                yield Item(key, 'place', (at + c.end() + p.start(1), at + c.end() + p.end(4)), None, source)


def _menus(text, source):
    for m in re.finditer(r'^(IDR_\w+)\s+MENU\b(.*?)^END\s*$', text, re.M | re.S):
        name = m.group(1)
        popups = 0
        pos = m.start(2)
        for line in m.group(2).splitlines(True):
            here = pos
            pos += len(line)
            p = re.match(r'\s*POPUP\s+' + _LITERAL, line)
            if p:
                popups += 1
                yield Item('%s.POPUP.%d' % (name, popups), 'text', (here + p.start(1), here + p.end(1)), p.group(1),
                           source)
                continue
            i = re.match(r'\s*MENUITEM\s+' + _LITERAL + r'\s*,\s*(\w+)', line)
            if i:
                yield Item('%s.%s' % (name, i.group(2)), 'text', (here + i.start(1), here + i.end(1)), i.group(1),
                           source)


_PARSERS = {'strings.rc': _string_table, 'dialogs.rc': _dialogs, 'trayr.rc': _menus}


def items(source, text):
    """Every named text and place of one of SOURCES, given its text."""
    return list(_PARSERS[source](text, source))


def texts(rc_dir):
    rc_dir = Path(rc_dir)
    out = []
    for source in SOURCES:
        out += [(i.key, i.value) for i in items(source, (rc_dir / source).read_text(encoding='utf-8'))
                if i.kind == 'text']
    return out


def read_language(path):
    """Returns (header fields, {key: text}) of a language file."""
    header, entries = None, {}
    for raw in Path(path).read_text(encoding='utf-8').splitlines():
        if not raw or raw.startswith('#'):
            continue
        if raw.startswith('language '):
            header = raw.split(None, 3)[1:]
            continue
        key, sep, value = raw.partition('|')
        if not sep:
            raise ValueError('%s: no "|" in line: %s' % (path, raw))
        if key in entries:
            raise ValueError('%s: %s given twice' % (path, key))
        entries[key] = value
    return header, entries


if __name__ == '__main__':
    print('# kmtray\'s texts in English, UTF-8: the source every language follows.')
    print('# Format: "language LANGID CODEPAGE name", then "KEY|text"; keys and text')
    print('# literals as rc_texts.py describes. A line is taken exactly as it stands.')
    print('language 0x0409 1252 English (United States)')
    for key, value in texts(sys.argv[1]):
        print('%s|%s' % (key, value))
