#!/usr/bin/env python3
"""Writes one language's resource sources from the English templates: every
text replaced by the language file's text of the same key (rc_texts.py), the
LANGUAGE statement from its header, and the places and dialog font its
layout table changes. The output is UTF-8 with "#pragma code_page(65001)", so
windres stores the texts as UTF-16 whatever the language.

Layout table (LANG.layout beside LANG.txt, optional), one change a line:
  font SIZE FACE        the dialogs' font instead of the templates' own (a
                        property sheet page keeps its size)
  widen KEY DW [DH]     a dialog (IDD_NAME) or a control grows by DW, DH
  move KEY DX [DY]      a control moves by DX, DY
in dialog units, keys as rc_texts.py names places.

Fails, naming them, on keys the language lacks or does not know, on a text
that is no valid literal, and on a change to a place that does not exist.

Usage: make_rc.py RC_DIR LANG.txt OUT_DIR
"""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import rc_texts  # noqa: E402


class LayoutError(Exception):
    pass


def read_layout(path):
    """(font or None, {key: [dx, dy, dw, dh]}) of a layout table."""
    font, changes = None, {}
    if not path.exists():
        return font, changes
    for number, raw in enumerate(path.read_text(encoding='utf-8').splitlines(), 1):
        line = raw.split('#')[0].strip()
        if not line:
            continue
        words = line.split()
        where = '%s:%d' % (path.name, number)
        if words[0] == 'font' and len(words) >= 3 and words[1].isdigit():
            font = (int(words[1]), line.split(None, 2)[2])
            continue
        if words[0] not in ('widen', 'move') or len(words) not in (3, 4):
            raise LayoutError('%s: not "font SIZE FACE", "widen KEY DW [DH]" or "move KEY DX [DY]": %s'
                              % (where, raw))
        try:
            a, b = int(words[2]), int(words[3]) if len(words) == 4 else 0
        except ValueError:
            raise LayoutError('%s: not a number: %s' % (where, raw))
        delta = changes.setdefault(words[1], [0, 0, 0, 0])
        if words[0] == 'move':
            delta[0] += a
            delta[1] += b
        else:
            delta[2] += a
            delta[3] += b
    return font, changes


def _font(match, font):
    """A dialog's FONT statement in the language's font. A property sheet
    page keeps its size: the sheet sizes its pages in the dialog units of its
    own font, which is the system's, so a larger page font would push the
    page's edges out of the sheet."""
    head, size = match.group(1), int(match.group(2))
    if not re.search(r'^STYLE\b[^\n]*\bWS_CHILD\b', head, re.M):
        size = font[0]
    return '%sFONT %d, "%s"' % (head, size, font[1])


def language_statement(langid):
    value = int(langid, 16)
    return 'LANGUAGE 0x%02X, 0x%02X' % (value & 0x3FF, value >> 10)


def build(rc_dir, lang_file, out_dir):
    rc_dir, lang_file, out_dir = Path(rc_dir), Path(lang_file), Path(out_dir)
    header, entries = rc_texts.read_language(lang_file)
    if not header:
        raise LayoutError('%s: no "language LANGID CODEPAGE name" line' % lang_file.name)
    font, changes = read_layout(lang_file.with_suffix('.layout'))
    sources = {s: (rc_dir / s).read_text(encoding='utf-8') for s in rc_texts.SOURCES}
    found = {s: rc_texts.items(s, t) for s, t in sources.items()}
    wanted = [i.key for s in rc_texts.SOURCES for i in found[s] if i.kind == 'text']
    places = {i.key for s in rc_texts.SOURCES for i in found[s] if i.kind == 'place'}
    faults = ['missing: ' + k for k in wanted if k not in entries]
    faults += ['unknown: ' + k for k in entries if k not in wanted]
    faults += ['not a valid literal: %s|%s' % (k, v) for k, v in entries.items()
               if not re.fullmatch(r'(?:[^"\r\n]|"")*', v)]
    faults += ['no such place: ' + k for k in changes if k not in places]
    if faults:
        raise LayoutError('%s:\n  %s' % (lang_file.name, '\n  '.join(faults)))

    out_dir.mkdir(parents=True, exist_ok=True)
    for source, text in sources.items():
        edits = []
        for item in found[source]:
            if item.kind == 'text':
                edits.append((item.span, entries[item.key]))
            elif item.key in changes:
                numbers = [int(n) for n in re.findall(r'-?\d+', text[item.span[0]:item.span[1]])]
                numbers = [n + d for n, d in zip(numbers, changes[item.key])]
                edits.append((item.span, ', '.join(str(n) for n in numbers)))
        for (start, end), value in sorted(edits, reverse=True):
            text = text[:start] + value + text[end:]
        if font:
            text = re.sub(r'^(IDD_\w+\s+DIALOGEX\b.*?)^FONT\s+(\d+)\s*,\s*"[^"]*"', lambda m: _font(m, font),
                          text, flags=re.M | re.S)
        if source == 'trayr.rc':
            text, n = re.subn(r'^LANGUAGE\b.*$', language_statement(header[0]), text, count=1, flags=re.M)
            if n != 1:
                raise LayoutError('trayr.rc: no LANGUAGE statement')
            text = '#pragma code_page(65001)\n' + text
        note = '// Written by make_rc.py from %s and %s: edit those, not this.\n' % (source, lang_file.name)
        (out_dir / source).write_text(note + text, encoding='utf-8')


if __name__ == '__main__':
    if len(sys.argv) != 4:
        sys.exit('usage: make_rc.py RC_DIR LANG.txt OUT_DIR')
    try:
        build(*sys.argv[1:])
    except (LayoutError, ValueError) as error:
        sys.exit('make_rc.py: %s' % error)
