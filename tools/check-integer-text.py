#!/usr/bin/env python3
"""Fails when the windows read a number from text with Qt's own conversion.

Typed text is read as the program's edits read it, by the shared parser ParseEditInt
(platform/IntegerText.h; ParseWholeInt in dialogs/DialogControls.h where a field takes only
a whole number): "12a" gives 12, where QString::toInt gives 0. So QString's toInt, toUInt,
toLong, toShort and their siblings are refused in the window floors. A QVariant's
conversion passes: the receiver is a call of data(), itemData() and the like, value(),
attribute() or property(), or a variable named data or variant; so does a control's
objectName(), which no one types.
Comments and strings are not looked at.

Usage: check-integer-text.py [SOURCE_DIR]
"""

import pathlib
import re
import sys

WINDOW_FOLDERS = ["shell", "dialogs", "movie", "app"]

# Files whose text is no one's typing, each with its reason.
ALLOWED = {
    "shell/qt/Artwork.cpp": "the cursors' hot-spot file is read strictly: whole numbers or no entry",
}

CONVERSION = re.compile(r"\.(to(?:U?Int|U?Long|U?Short|U?LongLong))\s*\(")
# A call's argument list, one level of nested parentheses deep.
ARGUMENTS = r"\((?:[^()]|\([^()]*\))*\)"
VARIANT_RECEIVER = re.compile(
    r"(?:\b(?:\w*[dD]ata|value|attribute|property)\s*" + ARGUMENTS + r"|\b(?:data|variant)|\bobjectName\s*\(\s*\))\s*$")


def strip_comments_and_strings(text):
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            block = text[i:n if j < 0 else j + 2]
            out.append("\n" * block.count("\n"))
            i = n if j < 0 else j + 2
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def faults_in(code):
    for number, line in enumerate(code.splitlines(), 1):
        for match in CONVERSION.finditer(line):
            if VARIANT_RECEIVER.search(line[:match.start()]):
                continue
            yield number, match.group(1)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    faults = []
    for folder in WINDOW_FOLDERS:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            if relative in ALLOWED:
                continue
            code = strip_comments_and_strings(path.read_text(encoding="utf-8"))
            for number, name in faults_in(code):
                faults.append(f"{relative}:{number}: text read with {name}; use ParseEditInt")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-integer-text: {len(faults)} numbers read past the shared parser",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
