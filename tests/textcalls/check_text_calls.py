#!/usr/bin/env python3
"""kmtray and its update wizard put every text on screen through the wide (W)
calls: an ANSI call turns a text the system's code page lacks (Japanese on a
German system) into question marks. This names every ANSI text call, text
structure or text message sent through an ANSI call left in the product
sources of the given folders (tests, benchmarks and fuzz targets aside), and
every win::ToWide or win::ToNarrow that does not name its code page: texts
there are UTF-8 (win::Utf8ToWide), so the ANSI default would garble them.

Usage: check_text_calls.py ROOT FOLDER... [--except FILE]...
"""
import re
import sys
from pathlib import Path

# Functions and structures that carry a text in the ANSI code page.
_NAMES = r'''SetDlgItemTextA GetDlgItemTextA SetWindowTextA GetWindowTextA GetWindowTextLengthA
LoadStringA MessageBoxA MessageBoxExA MessageBoxIndirectA FormatMessageA Shell_NotifyIconA NOTIFYICONDATAA
InsertMenuA ModifyMenuA AppendMenuA InsertMenuItemA SetMenuItemInfoA GetMenuStringA LoadMenuA
TextOutA ExtTextOutA DrawTextA DrawTextExA GetTextExtentPoint32A GetDateFormatA GetTimeFormatA
LOGFONTA CreateFontIndirectA GetTextMetricsA TEXTMETRICA TOOLINFOA TOOLTIPS_CLASSA LVITEMA LVCOLUMNA
TVITEMA PROPSHEETHEADERA PROPSHEETPAGEA PropertySheetA DialogBoxParamA CreateDialogParamA
CreateWindowExA SetDlgItemTextA'''.split()
# Messages whose parameters are texts, or structures holding texts.
_TEXT_MESSAGES = r'''WM_SETTEXT WM_GETTEXT WM_GETTEXTLENGTH CB_ADDSTRING CB_INSERTSTRING CB_GETLBTEXT
CB_FINDSTRING CB_FINDSTRINGEXACT CB_SELECTSTRING LB_ADDSTRING LB_INSERTSTRING LB_GETTEXT EM_REPLACESEL
SB_SETTEXT'''.split()

_CALL = re.compile(r'\b(%s)\b' % '|'.join(sorted(set(_NAMES))))
_ANSI_MESSAGE = re.compile(r'\b(?:LVM|TTM|TVM|HDM|TCM|ACM|PSM)_\w+A\b')
_ANSI_SEND = re.compile(r'\b(?:SendMessageA|SendDlgItemMessageA|PostMessageA)\b.*\b(%s)\b' % '|'.join(_TEXT_MESSAGES))


_CONVERSION = re.compile(r'\b(ToWide|ToNarrow)\(')


def default_code_page(code):
    """The first ToWide/ToNarrow call on the line whose arguments (to the
    closing parenthesis, on this line) have no second one."""
    for m in _CONVERSION.finditer(code):
        depth, commas = 1, 0
        for c in code[m.end():]:
            if c in '([{':
                depth += 1
            elif c in ')]}':
                depth -= 1
                if depth == 0:
                    break
            elif c == ',' and depth == 1:
                commas += 1
        if depth == 0 and commas == 0:
            return m.group(1) + ' without a code page'
    return None


def faults(path):
    found = []
    for number, line in enumerate(path.read_text(encoding='utf-8', errors='replace').splitlines(), 1):
        code = line.split('//')[0]
        for pattern in (_CALL, _ANSI_MESSAGE, _ANSI_SEND):
            m = pattern.search(code)
            if m:
                found.append('%s:%d: %s' % (path, number, m.group(0)))
                break
        else:
            fault = default_code_page(code)
            if fault:
                found.append('%s:%d: %s' % (path, number, fault))
    return found


def main(argv):
    excepted = set()
    args = []
    it = iter(argv[1:])
    for a in it:
        if a == '--except':
            excepted.add(next(it))
        else:
            args.append(a)
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = Path(args[0])
    found = []
    for folder in args[1:]:
        for path in sorted((root / folder).rglob('*')):
            rel = path.relative_to(root).as_posix()
            if path.suffix not in ('.cpp', '.h') or rel in excepted:
                continue
            if any(part in ('tests', 'bench', 'fuzz') for part in path.relative_to(root / folder).parts):
                continue
            found += faults(path)
    for f in found:
        print(f)
    print('%d ANSI text calls or conversions' % len(found))
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
