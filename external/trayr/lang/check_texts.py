#!/usr/bin/env python3
"""Checks a language file of kmtray's texts against ENU.txt.

A translation that drops an insert, reorders printf inserts, leaves a lone
quote in an RC literal or gives two controls of one dialog the same mnemonic
breaks at run time or at build time, so each is an error here. Texts left
equal to the English ones are listed as a warning (names and units may be).

Usage: check_texts.py LANG.txt [LANG.txt ...]   (exit status 1 on any error)
"""
import re
import sys
from pathlib import Path

from rc_texts import read_language

HERE = Path(__file__).resolve().parent
MESSAGES = HERE.parents[2] / 'setup' / 'messages' / 'messages.txt'

# The buttons of the status window: the string table's copies carry the same
# texts, and the scan button shows the stop and again texts in turn.
SAME_TEXT = {'IDS_BTN_' + n: 'IDD_TRAY.IDC_BTN_' + n
             for n in ('SCAN', 'OPTIONS', 'ABOUT_BACKUP', 'START_BACKUP', 'DETAILS', 'FIND_PRODUCT')}
ALTERNATIVES = {'IDD_TRAY.IDC_BTN_SCAN': ('IDS_SCAN_STOP', 'IDS_SCAN_AGAIN'),
                'IDR_MENU_MONITOR_ON.ID_TRAY_OPEN': ('IDS_MENU_OPEN',)}
# The status window's system menu holds the IDS_SYSMENU_* items next to
# Windows' own Move and Close, whose mnemonics depend on the language.
SYSTEM_MENU_LETTERS = {'0x0409': 'MC', '0x0407': 'VS', '0x040C': 'DF', '0x0410': 'SC',
                       '0x080A': 'MC', '0x0416': 'MF', '0x0413': 'VU', '0x0406': 'FL'}
REPORT_COLUMN = ('IDS_REPORT_FILES_TOTAL', 'IDS_REPORT_FILES_UNPROTECTED',
                 'IDS_REPORT_DATA_TOTAL', 'IDS_REPORT_DATA_UNPROTECTED')
ASIAN_CODE_PAGES = {'932', '936', '949', '950'}


def numbered(text):
    return sorted(re.findall(r'%([1-9])', text))


def printf(text):
    return re.findall(r'%[-+ #0]*\d*(?:\.\d+)?[a-zA-Z%]', re.sub(r'%[1-9]', '', text))


def mnemonic(text):
    """The mnemonic letter, upper-cased, or None; '&&' is a literal ampersand."""
    m = re.search(r'&([^&])', text.replace('&&', ''))
    return m.group(1).upper() if m else None


def group_of(key):
    if key.startswith('IDS_SYSMENU_'):
        return 'system menu'
    for owner, alternatives in ALTERNATIVES.items():
        if key in alternatives:
            return owner.split('.')[0]
    if key in SAME_TEXT:
        return None  # the same button as its IDD_TRAY twin, checked there
    if key.startswith(('IDD_', 'IDR_')) and '.' in key:
        return key.split('.')[0]
    return None


def setup_headers():
    headers = {}
    if MESSAGES.exists():
        for line in MESSAGES.read_text(encoding='utf-8').splitlines():
            if line.startswith('language '):
                headers[line.split()[1]] = line
    return headers


def check(path, english):
    errors, warnings = [], []
    raw = Path(path).read_bytes()
    if raw.startswith(b'\xef\xbb\xbf'):
        errors.append('starts with a byte order mark')
    lines = raw.decode('utf-8').splitlines()
    if not lines or not lines[0].startswith('#'):
        errors.append('the first line is not a comment')
    header_lines = [l for l in lines if l.startswith('language ')]
    header, texts = read_language(path)
    if not header or len(header) != 3:
        return ['no "language LANGID CODEPAGE name" line'], warnings
    langid, codepage, _ = header
    expected = setup_headers().get(langid)
    if expected and header_lines[0] != expected:
        errors.append('header differs from setup\'s: %r, setup has %r' % (header_lines[0], expected))

    if list(texts) != list(english):
        missing = [k for k in english if k not in texts]
        extra = [k for k in texts if k not in english]
        moved = next((t for t, e in zip([k for k in texts if k in english],
                                        [k for k in english if k in texts]) if t != e), None)
        errors.append('keys differ from ENU.txt (missing %s, extra %s%s)' % (
            missing, extra, ', first out of order: %s' % moved if moved else ''))

    asian = codepage in ASIAN_CODE_PAGES
    groups = {}
    for key, source in english.items():
        text = texts.get(key)
        if text is None:
            continue
        where = '%s: ' % key
        try:
            text.encode('cp' + codepage)
        except (UnicodeEncodeError, LookupError) as e:
            errors.append(where + 'not representable in code page %s (%s)' % (codepage, e))
        if numbered(text) != numbered(source):
            errors.append(where + 'numbered inserts %s, English has %s' % (numbered(text), numbered(source)))
        # only the string table goes through printf; a dialog's % is a plain sign
        if key.startswith('IDS_') and printf(text) != printf(source):
            errors.append(where + 'printf inserts %s, English has %s' % (printf(text), printf(source)))
        if '"' in text.replace('""', ''):
            errors.append(where + 'a lone double quote (write "")')
        if '|' in text and '|' not in source:
            errors.append(where + 'a "|" in the text')
        if re.search(r'\\(?!n)', text):
            errors.append(where + 'a backslash other than \\n')
        if not text.strip():
            errors.append(where + 'empty')
        lead = len(source) - len(source.lstrip(' '))
        if len(text) - len(text.lstrip(' ')) != lead:
            errors.append(where + 'leading blanks differ from English')
        if text.endswith('\\n') != source.endswith('\\n'):
            errors.append(where + 'a trailing \\n differs from English')
        if text == source and source not in ('OK', 'MB', 'GB', 'KB'):
            warnings.append(where + 'same as English: %s' % text)
        if mnemonic(source):
            letter = mnemonic(text)
            if not letter:
                errors.append(where + 'no mnemonic, English has one')
            elif asian and not re.search(r'\(&[A-Za-z]\)', text):
                errors.append(where + 'the mnemonic is not written as "(&X)"')
            elif not letter.isalnum():
                errors.append(where + 'mnemonic %r is not a letter or digit' % letter)
            group = group_of(key)
            if group:
                groups.setdefault(group, []).append((letter, key))
        elif mnemonic(text):
            errors.append(where + 'a mnemonic where English has none')

    for twin, original in SAME_TEXT.items():
        if twin in texts and original in texts and texts[twin] != texts[original]:
            errors.append('%s differs from %s: they are the same button' % (twin, original))
    for letter in SYSTEM_MENU_LETTERS.get(langid, ''):
        groups.setdefault('system menu', []).append((letter, 'Windows\' own item'))
    def family(key):
        for owner, alternatives in ALTERNATIVES.items():
            if key == owner or key in alternatives:
                return owner
        return key

    for group, members in groups.items():
        # an alternative replaces its owner's text, so those two may share a letter
        for i, (letter, key) in enumerate(members):
            for other_letter, other in members[:i]:
                if letter == other_letter and family(key) != family(other):
                    errors.append('%s: mnemonic %s of %s is also %s\'s' % (group, letter, key, other))

    columns = {texts[k].find('%1') for k in REPORT_COLUMN if k in texts}
    if len(columns) > 1:
        errors.append('the report\'s values are not in one column: %s' % sorted(columns))
    return errors, warnings


def main(paths):
    _, english = read_language(HERE / 'ENU.txt')
    failed = False
    for path in paths:
        errors, warnings = check(path, english)
        for w in warnings:
            print('%s: warning: %s' % (path, w))
        for e in errors:
            print('%s: error: %s' % (path, e))
        print('%s: %d error(s), %d warning(s)' % (path, len(errors), len(warnings)))
        failed = failed or bool(errors)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
