#!/usr/bin/env python3
"""kmtray's translatable texts, named by one rule shared by the extraction and
the build of each language's module.

Keys:
  IDS_NAME                   a string of the string table
  IDD_NAME                   a dialog's caption
  IDD_NAME.IDC_NAME          a control's text (IDOK, IDCANCEL as well)
  IDD_NAME.-1.N              the N-th (from 1) control with id -1 and a text
  IDR_NAME.POPUP.N           the N-th (from 1) popup of a menu
  IDR_NAME.ID_NAME           a menu item
A text is the literal as it stands between the quotes in the .rc file:
\\n is a line break, "" a quote, %1/%d/%s/%% are inserts.

Usage: rc_texts.py RC_DIR > ENU.txt
"""
import re
import sys
from pathlib import Path

_LITERAL = r'"((?:[^"]|"")*)"'


def _string_table(text):
    out = []
    for m in re.finditer(r'^\s*(IDS_\w+)\s+' + _LITERAL, text, re.M):
        out.append((m.group(1), m.group(2)))
    return out


def _statements(body):
    """Joins a dialog's continued lines into one statement each."""
    stmt = ''
    for line in body.splitlines():
        code = line.split('//')[0].rstrip() if not line.strip().startswith('//') else ''
        if not code.strip():
            continue
        if stmt and not re.match(r'\s+\S', code) is None and stmt.rstrip().endswith(','):
            stmt += ' ' + code.strip()
            continue
        if stmt:
            yield stmt
        stmt = code.strip()
    if stmt:
        yield stmt


def _dialogs(text):
    out = []
    for m in re.finditer(r'^(IDD_\w+)\s+DIALOGEX\b(.*?)^BEGIN\s*$(.*?)^END\s*$', text, re.M | re.S):
        name, head, body = m.group(1), m.group(2), m.group(3)
        cap = re.search(r'^CAPTION\s+' + _LITERAL, head, re.M)
        if cap:
            out.append((name, cap.group(1)))
        anon = 0
        for stmt in _statements(body):
            c = re.match(r'(\w+)\s+' + _LITERAL + r'\s*,\s*(-1|\w+)', stmt)
            if not c or c.group(1) == 'ICON':
                continue
            literal, ident = c.group(2), c.group(3)
            if ident == '-1':
                if not literal:
                    continue
                anon += 1
                out.append(('%s.-1.%d' % (name, anon), literal))
            elif literal:
                out.append(('%s.%s' % (name, ident), literal))
    return out


def _menus(text):
    out = []
    for m in re.finditer(r'^(IDR_\w+)\s+MENU\b(.*?)^END\s*$', text, re.M | re.S):
        name, body = m.group(1), m.group(2)
        popups = 0
        for line in body.splitlines():
            p = re.match(r'\s*POPUP\s+' + _LITERAL, line)
            if p:
                popups += 1
                out.append(('%s.POPUP.%d' % (name, popups), p.group(1)))
                continue
            i = re.match(r'\s*MENUITEM\s+' + _LITERAL + r'\s*,\s*(\w+)', line)
            if i:
                out.append(('%s.%s' % (name, i.group(2)), i.group(1)))
    return out


def texts(rc_dir):
    rc_dir = Path(rc_dir)
    out = []
    out += _string_table((rc_dir / 'strings.rc').read_text(encoding='utf-8'))
    out += _dialogs((rc_dir / 'dialogs.rc').read_text(encoding='utf-8'))
    out += _menus((rc_dir / 'trayr.rc').read_text(encoding='utf-8'))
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
