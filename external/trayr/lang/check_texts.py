#!/usr/bin/env python3
"""Checks a translation of kmtray's texts against ENU.txt.

Usage: check_texts.py LANG.txt [...]   (ENU.txt is read from this folder)

Reports, per file: keys missing, extra or out of order; a missing or wrong
header; inserts that differ (numbered ones as a set, printf ones in order);
line breaks that differ; lone double quotes; mnemonics missing, doubled or
repeated within one dialog or menu (the IDS_ texts that sit in the same
window count with it); in Chinese, Japanese and Korean the "(&X)" form.
Exit status 1 when anything is wrong.
"""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from rc_texts import read_language  # noqa: E402

HERE = Path(__file__).resolve().parent
CJK = {'0x0411', '0x0412', '0x0804', '0x0404'}
# Texts the code puts into a dialog or menu made from another key.
SAME_WINDOW = {
    'IDS_MENU_OPEN': ['IDR_MENU_MONITOR_ON'],
    'IDS_SCAN_STOP': ['IDD_TRAY'],
    'IDS_SCAN_AGAIN': ['IDD_TRAY'],
    'IDS_SYSMENU_ABOUT': ['SYSMENU'],
    'IDS_SYSMENU_FEEDBACK': ['SYSMENU'],
    'IDS_SYSMENU_UPDATES': ['SYSMENU'],
    'IDS_SYSMENU_CONFIGURE': ['SYSMENU'],
}
# Texts that replace another one: they keep its mnemonic letter free.
REPLACES = {'IDS_MENU_OPEN': 'IDR_MENU_MONITOR_ON.ID_TRAY_OPEN',
            'IDS_SCAN_STOP': 'IDD_TRAY.IDC_BTN_SCAN',
            'IDS_SCAN_AGAIN': 'IDD_TRAY.IDC_BTN_SCAN'}


def numbered(text):
    return sorted(re.findall(r'%[1-9]', text))


def printf(text):
    return re.findall(r'%(?:%|[-+#0]*\d*(?:\.\d+)?[a-zA-Z])', re.sub(r'%[1-9]', '', text))


def mnemonic(text):
    """The mnemonic letter (lower case) or None; '' when malformed."""
    marks = [m.start() for m in re.finditer(r'&', text.replace('&&', '\0\0'))]
    if not marks:
        return None
    if len(marks) > 1 or marks[0] + 1 >= len(text):
        return ''
    return text[marks[0] + 1].lower()


def windows_of(key):
    if key in SAME_WINDOW:
        return SAME_WINDOW[key]
    if key.startswith('IDS_BTN_'):
        return ['IDD_TRAY']
    if '.' in key:
        return [key.split('.')[0]]
    return []


def check(path, enu):
    if Path(path).read_bytes().startswith(b'\xef\xbb\xbf'):
        return ['starts with a byte order mark']
    problems = []
    header, texts = read_language(path)
    if not header or len(header) != 3:
        problems.append('no "language LANGID CODEPAGE name" header')
        header = ['', '', '']
    cjk = header[0] in CJK
    keys_enu, keys = list(enu), list(texts)
    for k in keys_enu:
        if k not in texts:
            problems.append('%s: missing' % k)
    for k in keys:
        if k not in enu:
            problems.append('%s: not in ENU.txt' % k)
    common = [k for k in keys if k in enu]
    if common != [k for k in keys_enu if k in texts]:
        problems.append('keys are not in the order of ENU.txt')
    letters = {}
    for k in common:
        en, tr = enu[k], texts[k]
        if not tr.strip():
            problems.append('%s: empty' % k)
        if numbered(en) != numbered(tr):
            problems.append('%s: inserts %s, ENU has %s' % (k, numbered(tr), numbered(en)))
        if k.startswith('IDS_') and printf(en) != printf(tr):
            problems.append('%s: printf inserts %s, ENU has %s' % (k, printf(tr), printf(en)))
        if en.count('\\n') != tr.count('\\n'):
            problems.append('%s: %d line breaks, ENU has %d' % (k, tr.count('\\n'), en.count('\\n')))
        if re.search(r'(?<!")"(?!")', tr.replace('""', '')):
            problems.append('%s: lone double quote' % k)
        if '|' in tr:
            problems.append('%s: "|" in the text' % k)
        if len(en) - len(en.lstrip(' ')) != len(tr) - len(tr.lstrip(' ')):
            problems.append('%s: leading blanks differ' % k)
        if en.endswith('...') != tr.endswith('...'):
            problems.append('%s: "..." differs' % k)
        m_en, m = mnemonic(en), mnemonic(tr)
        if m_en is None:
            if m is not None:
                problems.append('%s: mnemonic where ENU has none' % k)
            continue
        if not m or m.isspace():
            problems.append('%s: no valid mnemonic' % k)
            continue
        if cjk and not re.search(r'\(&[A-Z]\)(?:\.\.\.|:| \(.+\))?$', tr):
            problems.append('%s: mnemonic not as "(&X)" at the end' % k)
        for win in windows_of(k):
            letters.setdefault(win, {}).setdefault(m, []).append(k)
    for k, orig in REPLACES.items():
        if k in texts and orig in texts and mnemonic(texts[k]) != mnemonic(texts[orig]):
            problems.append('%s: mnemonic differs from %s, which it replaces' % (k, orig))
    for win, used in letters.items():
        for m, ks in used.items():
            ks = [k for k in ks if k not in REPLACES]
            # A button text and the string the code sets on it are one control.
            btn = {k.replace('IDS_BTN_', '') for k in ks if k.startswith('IDS_BTN_')}
            ks = [k for k in ks if not (k.startswith('IDD_TRAY.IDC_BTN_') and k[17:] in btn)]
            if len(ks) > 1:
                problems.append('%s: mnemonic "%s" used by %s' % (win, m, ', '.join(ks)))
    for k in texts:
        if k.startswith('IDS_BTN_') and 'IDD_TRAY.IDC_' + k[4:] in texts \
                and texts[k] != texts['IDD_TRAY.IDC_' + k[4:]]:
            problems.append('%s: differs from IDD_TRAY.IDC_%s' % (k, k[4:]))
        if k.startswith('IDS_SYSMENU_'):
            item = {'ABOUT': 'ID_TRAY_ABOUT', 'FEEDBACK': 'ID_TRAY_FEEDBACK',
                    'UPDATES': 'ID_TRAY_CHECK_UPDATES', 'CONFIGURE': 'ID_TRAY_CONFIGURE'}[k[12:]]
            menu = texts.get('IDR_MENU_MONITOR_ON.' + item)
            if menu is not None and menu != texts[k]:
                problems.append('%s: differs from the tray menu item' % k)
    return problems


def main(paths):
    _, enu = read_language(HERE / 'ENU.txt')
    bad = 0
    for p in paths:
        try:
            problems = check(p, enu)
        except (ValueError, UnicodeDecodeError) as e:
            problems = [str(e)]
        for line in problems:
            print('%s: %s' % (p, line))
        bad += bool(problems)
        if not problems:
            print('%s: fine' % p)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
