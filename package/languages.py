#!/usr/bin/env python3
"""kmtray's languages in the package: every resource module the build made
from a language file (external/trayr/lang/LANG.txt), with its help pages,
and the choice of "BuildLang" at install time.

  languages.py wxs SRC_WXS OUT_WXS WINBUILD ROOT
      writes SRC_WXS with a component per language (trayrLANG.dll, and
      kmaboutbkupLANG.htm and kmfaqLANG.htm when they exist, the names of
      common/language_files.h) where it says <!-- language components -->,
      and their references where it says <!-- language references -->.
  languages.py rows MSI ROOT
      adds the custom actions that set BUILDLANG (default "ENU") from the
      language setup passed (SETUPLANGID, the LANGID of the language it
      speaks) or, without one, from the user's (UserLanguageID): the language
      of the same LANGID, else the first of the same primary language, else
      English, as setup chooses its own (setup/core/messages.cpp). Type 51
      actions, each setting one property when its condition holds; the later
      wins, so the near matches come first and the exact ones last.
"""
import subprocess
import sys
import uuid
from pathlib import Path

# A component's GUID must stay the same from one build to the next.
GUID_SPACE = uuid.UUID('{3F6B2C1E-7A4D-4E51-9B2C-8D1E5F0A7C40}')
# Sublanguages a LANGID may carry (1 to 20 cover every language of the list).
SUBLANGUAGES = range(1, 21)
# The Condition column holds 255 characters.
CONDITION_LIMIT = 255


def languages(root):
    """(code, LANGID) of every language file but the English one, in name order."""
    out = []
    for path in sorted(Path(root, 'external/trayr/lang').glob('*.txt')):
        if path.stem == 'ENU':
            continue
        header = next((line.split() for line in path.read_text(encoding='utf-8').splitlines()
                       if line.startswith('language ')), None)
        if not header:
            sys.exit('languages.py: %s has no language line' % path)
        out.append((path.stem, int(header[1], 16)))
    return out


def wxs(src, out, win, root):
    rel = lambda p: str(Path(p).resolve().relative_to(Path(root).resolve()))
    components, references = [], []
    for code, _ in languages(root):
        module = Path(win, 'external/trayr/trayr%s.dll' % code)
        if not module.exists():
            sys.exit('languages.py: %s is not built' % module)
        files = ["<File Id='trayr%s' Name='trayr%s.dll' Source='%s' KeyPath='yes'/>" % (code, code, rel(module))]
        for base, key in (('kmaboutbkup', 'aboutpage'), ('kmfaq', 'faqpage')):
            page = Path(root, 'updates/pages/%s%s.htm' % (base, code))
            if page.exists():
                files.append("<File Id='%s%s' Name='%s%s.htm' Source='%s'/>" % (key, code, base, code, rel(page)))
        guid = str(uuid.uuid5(GUID_SPACE, 'trayr' + code)).upper()
        components.append("<Component Id='trayr%s' Guid='{%s}'>\n              %s\n            </Component>"
                          % (code, guid, '\n              '.join(files)))
        references.append("<ComponentRef Id='trayr%s'/>" % code)
    text = Path(src).read_text(encoding='utf-8')
    for marker, items in (('<!-- language components -->', components), ('<!-- language references -->', references)):
        if marker not in text:
            sys.exit('languages.py: %s has no %s' % (src, marker))
        text = text.replace(marker, '\n            '.join(items))
    Path(out).write_text(text, encoding='utf-8')


def conditions(langids):
    """ "KMLANGID=n OR ..." in pieces that fit the Condition column."""
    out, current = [], ''
    for langid in langids:
        term = 'KMLANGID=%d' % langid
        if current and len(current) + 4 + len(term) > CONDITION_LIMIT:
            out.append(current)
            current = ''
        current = term if not current else current + ' OR ' + term
    if current:
        out.append(current)
    return out


def rows(msi, root):
    known = languages(root)
    actions = [('KmLangFromUser', 'KMLANGID', '[UserLanguageID]', 'NOT SETUPLANGID'),
               ('KmLangFromSetup', 'KMLANGID', '[SETUPLANGID]', 'SETUPLANGID')]
    # The first of a primary language wins: the list's later ones go first.
    for code, langid in reversed(known):
        primary = langid & 0x3FF
        near = [primary | (sub << 10) for sub in SUBLANGUAGES]
        for n, condition in enumerate(conditions(near)):
            actions.append(('KmLang%sNear%d' % (code, n), 'BUILDLANG', code, condition))
    for code, langid in known:
        actions.append(('KmLang%s' % code, 'BUILDLANG', code, 'KMLANGID=%d' % langid))
    queries = []
    # Before anything reads a property: the registry values are written far later.
    for sequence, (action, prop, value, condition) in enumerate(actions, 10):
        queries += ['-q', "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
                          "VALUES ('%s', 51, '%s', '%s')" % (action, prop, value),
                    '-q', "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) "
                          "VALUES ('%s', '%s', %d)" % (action, condition, sequence)]
    subprocess.run(['msibuild', msi] + queries, check=True)


if __name__ == '__main__':
    if len(sys.argv) == 6 and sys.argv[1] == 'wxs':
        wxs(*sys.argv[2:])
    elif len(sys.argv) == 4 and sys.argv[1] == 'rows':
        rows(*sys.argv[2:])
    else:
        sys.exit(__doc__)
