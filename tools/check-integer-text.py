#!/usr/bin/env python3
"""Fails when the windows read a number from text with Qt's or the C library's conversion.

Typed text is read as the program's edits read it, by the shared parser ParseEditInt
(platform/IntegerText.h; ParseWholeInt in dialogs/DialogControls.h where a field takes only
a whole number), and a fraction by DialogTextToDouble (shell/FrameHelpers.h): "12a" gives
12, where QString::toInt gives 0. So QString's toInt, toUInt, toLong, toShort, toDouble,
toFloat and their siblings are refused in the window floors, and so are the C library's
readers (std::stoi, atoi, strtod, from_chars and their kin). A QVariant's
conversion passes: the receiver is a call of data(), itemData() and the like, value(),
attribute() or property(), or a variable named data or variant; so does a control's
objectName(), which no one types.
Comments and strings are not looked at.

Usage: check-integer-text.py [SOURCE_DIR]
"""

import re
import sys

from sourcescan import product_sources, report, root_argument, strip_comments_and_strings

WINDOW_FOLDERS = ["shell", "dialogs", "movie", "app"]

# Files whose text is no one's typing, each with its reason.
ALLOWED = {
    "shell/qt/Artwork.cpp": "the cursors' hot-spot file is read strictly: whole numbers or no entry",
    "shell/FrameHelpers.cpp": "DialogTextToDouble, the shared reading of a fraction, is there",
    "shell/qt/Twain.cpp": "a scanner option's value is the program's SANE text, not typed",
}

CONVERSION = re.compile(r"\.(to(?:U?Int|U?Long|U?Short|U?LongLong|Double|Float))\s*\(")
C_READER = re.compile(r"(?<![\w.>:])(?:std::|::)?"
                      r"(sto(?:i|l|ll|ul|ull|f|d|ld)|ato(?:i|l|ll|f)|strto(?:l|ll|ul|ull|f|d|ld)"
                      r"|wcsto(?:l|ll|ul|ull|f|d|ld)|_wto[il]|_wtof|s?w?scanf|from_chars)\s*\(")
# A call's argument list, one level of nested parentheses deep.
ARGUMENTS = r"\((?:[^()]|\([^()]*\))*\)"
VARIANT_RECEIVER = re.compile(
    r"(?:\b(?:\w*[dD]ata|value|attribute|property)\s*" + ARGUMENTS + r"|\b(?:data|variant)|\bobjectName\s*\(\s*\))\s*$")


def faults_in(code):
    for number, line in enumerate(code.splitlines(), 1):
        found = [m for m in CONVERSION.finditer(line) if not VARIANT_RECEIVER.search(line[:m.start()])]
        found += list(C_READER.finditer(line))
        for match in sorted(found, key=lambda m: m.start()):
            yield number, match.group(1)


FRACTION_READERS = {"toDouble", "toFloat", "stof", "stod", "stold", "atof", "strtof", "strtod",
                    "strtold", "wcstof", "wcstod", "wcstold", "_wtof"}


def parser_for(name):
    return "DialogTextToDouble" if name in FRACTION_READERS else "ParseEditInt"


def main():
    root = root_argument()
    faults = []
    for relative, path in product_sources(root, WINDOW_FOLDERS):
        if relative in ALLOWED:
            continue
        code = strip_comments_and_strings(path.read_text(encoding="utf-8"))
        for number, name in faults_in(code):
            faults.append(f"{relative}:{number}: text read with {name}; use {parser_for(name)}")
    return report("check-integer-text", faults, "numbers read past the shared parser")


if __name__ == "__main__":
    sys.exit(main())
