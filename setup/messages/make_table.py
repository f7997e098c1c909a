#!/usr/bin/env python3
"""Builds setup's message table: messages.txt (UTF-8) to a C++ source whose
texts are bytes in each language's code page. Fails on a missing or repeated
message number or a text its code page cannot hold."""
import sys

MESSAGE_COUNT = 25
INSTALLER_SITE = "http://www.microsoft.com/downloads"


def read(path):
    languages = []
    for number, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
        if not line or line.startswith("#"):
            continue
        if line.startswith("language "):
            _, langid, codepage, name = line.split(" ", 3)
            languages.append({"langid": int(langid, 16), "codepage": int(codepage), "name": name, "texts": {}})
            continue
        key, sep, text = line.partition("|")
        if not sep or not key.isdigit() or not languages:
            sys.exit(f"{path}:{number}: not a message line")
        texts = languages[-1]["texts"]
        if int(key) in texts or int(key) >= MESSAGE_COUNT:
            sys.exit(f"{path}:{number}: message {key} repeated or out of range")
        texts[int(key)] = text
    english = next(l for l in languages if l["langid"] == 0x0409)["texts"]
    for language in languages:
        texts = language["texts"]
        if sorted(texts) != list(range(MESSAGE_COUNT)):
            sys.exit(f"{path}: {language['name']} lacks messages")
        for key, text in texts.items():
            if text == "=English":
                text = english[key]
            texts[key] = text.replace("\\n", "\n").replace("{INSTALLER_SITE}", INSTALLER_SITE)
    return languages


def literal(data):
    out = []
    for byte in data:
        if byte == 0x0A:
            out.append("\\n")
        elif byte in (0x22, 0x5C) or byte < 0x20 or byte > 0x7E or byte == 0x3F:
            out.append("\\%03o" % byte)  # octal: never runs into the next character; ? avoids trigraphs
        else:
            out.append(chr(byte))
    return '"' + "".join(out) + '"'


def main(source, target):
    languages = read(source)
    lines = ["// Made by make_table.py from messages.txt: do not edit.",
             '#include "setup/core/messages.h"', "", "namespace {", ""]
    for language in languages:
        lines.append(f"const char* const kTexts{language['langid']:04X}[] = {{  // {language['name']}")
        for key in range(MESSAGE_COUNT):
            try:
                data = language["texts"][key].encode(f"cp{language['codepage']}")
            except UnicodeEncodeError as error:
                sys.exit(f"{source}: {language['name']} message {key}: {error}")
            lines.append(f"    {literal(data)},")
        lines.append("};")
    lines += ["", "}  // namespace", "", "const SetupLanguage kSetupLanguages[] = {"]
    for language in languages:
        lines.append(f"    {{0x{language['langid']:04X}, {language['codepage']}, kTexts{language['langid']:04X}}},")
    lines += ["};", f"const std::size_t kSetupLanguageCount = {len(languages)};", ""]
    open(target, "w").write("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
