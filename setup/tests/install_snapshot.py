#!/usr/bin/env python3
"""What an install of Keepmark left in a Wine prefix, as sorted text lines,
so that two installs compare with diff:

    install_snapshot.py PREFIX INSTALL-FOLDER SETUP-LOG

- every file of the install folder with its MD5 (kmtray's drive reports,
  which it writes beside itself while it runs, are its output, not the
  install's);
- the Run and App Paths entries and every class and type library registered
  from the install folder, with their values, from the prefix's system.reg
  (the wineserver must have written it: stop it first);
- the programs setup started at its end (its log's command lines after
  "Launching any post-install applications").
"""
import hashlib
import os
import re
import sys

KEYS = (r"Software\Microsoft\Windows\CurrentVersion\Run",
        r"Software\Microsoft\Windows\CurrentVersion\App Paths\KMTRAY.EXE")
REPORT = re.compile(r"^km.report\.txt$", re.IGNORECASE)


def read_registry(path):
    """{key: [value lines]} of a Wine registry file, key names unescaped."""
    keys, key, pending = {}, None, ""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if pending:
                line, pending = pending + line.strip(), ""
            if line.startswith("["):
                key = line[1:line.rindex("]")].replace("\\\\", "\\")
                keys[key] = []
            elif key is None or not line or line.startswith(("#", ";")):
                continue
            elif line.endswith("\\"):
                pending = line[:-1]
            else:
                keys[key].append(line)
    return keys


def registry_lines(keys, folder_mark):
    lower = {k.lower(): k for k in keys}
    chosen = set()
    for wanted in KEYS:
        prefix = wanted.lower()
        chosen.update(k for k in lower if k == prefix or k.startswith(prefix + "\\"))
    # A class or type library whose server lies in the install folder: its whole key.
    for k, name in lower.items():
        m = re.match(r"^(software\\classes\\(?:clsid|typelib)\\\{[^}]*\})\\", k)
        if m and any(folder_mark in v.lower() for v in keys[name]):
            chosen.update(x for x in lower if x == m.group(1) or x.startswith(m.group(1) + "\\"))
    out = []
    for k in sorted(chosen):
        name = lower[k]
        out.append("key %s" % name)
        out.extend("value %s %s" % (name, v) for v in sorted(keys[name]))
    return out


def file_lines(folder):
    out = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if REPORT.match(name):
                continue
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                digest = hashlib.md5(f.read()).hexdigest()
            out.append("file %s %s" % (os.path.relpath(path, folder), digest))
    return out


def started_lines(log):
    out, after = [], False
    try:
        with open(log, encoding="latin-1") as f:
            for line in f:
                line = line.rstrip("\r\n")
                if line.endswith(" - Launching any post-install applications"):
                    after = True
                elif after and " - Command Line = " in line:
                    out.append("started %s" % line.split(" - Command Line = ", 1)[1])
    except OSError:
        out.append("no setup log")
    return out


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    prefix, folder, log = argv
    # How system.reg writes the folder: with doubled backslashes.
    mark = "orvane\\\\keepmark"
    lines = file_lines(folder)
    lines += registry_lines(read_registry(os.path.join(prefix, "system.reg")), mark)
    lines += started_lines(log)
    sys.stdout.write("".join(l + "\n" for l in lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
