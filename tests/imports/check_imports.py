#!/usr/bin/env python3
"""Import checks over the built binaries.

Every .exe, .dll and .ocx of the build may import only DLLs that ship with
Windows. A product binary (named with --product) may import only DLLs that
have a list of Windows XP's exports, and from each only names on that list:
anything else fails to load on Windows XP. A binary named with --wide-text
imports none of the ANSI functions that put a text on screen or read one from
a resource module: its texts go through the wide ones, whatever the system's
code page.
"""
import argparse
import os
import re
import subprocess
import sys

SYSTEM_DLLS = set("""kernel32 user32 gdi32 advapi32 shell32 ole32 oleaut32 comctl32 comdlg32 ws2_32
wsock32 version msvcrt shlwapi msimg32 winmm rpcrt4 olepro32 oledlg urlmon wininet mpr netapi32 imm32
uxtheme msi crypt32 secur32 psapi setupapi userenv iphlpapi ntdll""".split())
# Our own shared libraries, shipped beside the programs that link them; each
# is held to the XP exports itself as a product.
OWN_DLLS = {"ovhttp"}
# ANSI functions that carry a text to the screen or from a resource module.
ANSI_TEXT_FUNCTIONS = set("""SetDlgItemTextA GetDlgItemTextA SetWindowTextA GetWindowTextA GetWindowTextLengthA
LoadStringA MessageBoxA MessageBoxExA MessageBoxIndirectA FormatMessageA Shell_NotifyIconA InsertMenuA
ModifyMenuA AppendMenuA InsertMenuItemA SetMenuItemInfoA GetMenuStringA TextOutA ExtTextOutA DrawTextA
DrawTextExA GetDateFormatA GetTimeFormatA CreateFontIndirectA GetTextMetricsA PropertySheetA""".split())


def imports(path):
    """{dll (lower case): [names]}; an import by ordinal is '#<n>'."""
    out = subprocess.run(["i686-w64-mingw32-objdump", "-p", path], check=True,
                         capture_output=True, text=True).stdout
    result, current = {}, None
    for line in out.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            current = result.setdefault(m.group(1).lower(), [])
            continue
        if current is None:
            continue
        if not line.strip():
            current = None
            continue
        m = re.match(r"\s*[0-9a-f]+\s+(\d+)\s+(\S+)", line)
        if m:
            current.append(m.group(2))
        elif re.match(r"\s*[0-9a-f]+\s+<none>\s+([0-9a-f]+)", line):
            current.append("#" + line.split()[-1])
    return result


def load_lists(folder):
    lists = {}
    for name in os.listdir(folder):
        if name.endswith(".txt"):
            with open(os.path.join(folder, name)) as f:
                lists[name[:-4].lower() + ".dll"] = {l.strip() for l in f if l.strip() and not l.startswith("#")}
    return lists


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="build tree: every binary in it gets the system-DLL check")
    ap.add_argument("--xp", required=True, help="folder of the XP export lists")
    ap.add_argument("--product", action="append", default=[], help="a product binary: XP check too")
    ap.add_argument("--wide-text", action="append", default=[], help="a binary whose texts are all wide")
    a = ap.parse_args()

    xp = load_lists(a.xp)
    failures = []
    count = 0
    for root, dirs, files in os.walk(a.build):
        # Wine prefixes (the bench's, and throwaway ones a test left) hold Wine's binaries.
        dirs[:] = [d for d in dirs if d not in ("googletest", "CMakeFiles", "wine")
                   and not os.path.isdir(os.path.join(root, d, "dosdevices"))]
        for f in files:
            if not f.lower().endswith((".exe", ".dll", ".ocx")):
                continue
            path = os.path.join(root, f)
            count += 1
            for dll in imports(path):
                if dll[:-4] not in SYSTEM_DLLS and dll[:-4] not in OWN_DLLS:
                    failures.append(f"{os.path.relpath(path, a.build)} imports {dll}, which is not a system DLL")
    if count == 0:
        failures.append(f"no binaries under {a.build}")

    for path in a.product:
        if not os.path.exists(path):
            failures.append(f"product binary {path} was not built")
            continue
        name = os.path.relpath(path, a.build)
        for dll, names in sorted(imports(path).items()):
            if dll[:-4] in OWN_DLLS:
                continue
            allowed = xp.get(dll)
            if allowed is None:
                failures.append(f"{name} imports {dll}, which has no Windows XP export list")
                continue
            for n in names:
                if n not in allowed and not n.startswith("#"):
                    failures.append(f"{name}: {dll}!{n} is not exported on Windows XP")

    for path in a.wide_text:
        name = os.path.relpath(path, a.build)
        for dll, names in sorted(imports(path).items()) if os.path.exists(path) else []:
            for n in sorted(set(names) & ANSI_TEXT_FUNCTIONS):
                failures.append(f"{name} imports {dll}!{n}: its texts go through the wide functions")

    for line in failures:
        print("FAIL:", line)
    print(f"checked {count} binaries, {len(a.product)} of them against the Windows XP exports")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
