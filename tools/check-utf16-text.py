#!/usr/bin/env python3
"""Fails when UTF-16 text crosses into or out of QString anywhere but platform/qt/QtText.h.

The layers below the user interface hold text as char16_t; ToQString, ToU16String and
ToU16View in platform/qt/QtText.h are the one way across. Reported elsewhere:
- QString::fromUtf16( and QString::fromStdU16String(, the conversions ToQString wraps;
- toStdU16String(, the conversion ToU16String wraps;
- a reinterpret_cast of a QString's utf16() or unicode() to char16_t, which ToU16String and
  ToU16View wrap;
- a reinterpret_cast to const QChar*, char16_t units taken as a QString's;
- a local helper that only converts: a function of one UTF-16 parameter returning QString,
  or of one QString parameter returning std::u16string, whose body is one return.
Comments and strings are not looked at. The product folders, tests/, bench/ and fuzz/ are
checked; tests/tools/ holds planted faults for the check's own test.

Usage: check-utf16-text.py [SOURCE_DIR]
"""

import re
import sys

from sourcescan import report, root_argument, source_files, strip_comments_and_strings

FOLDERS = ["platform", "image", "document", "shell", "dialogs", "movie", "app", "tests", "bench",
           "fuzz"]
THE_CONVERTER = "platform/qt/QtText.h"
SKIPPED = (THE_CONVERTER, "tests/tools/")

CONVERSION = re.compile(r"\bQString::(fromUtf16|fromStdU16String)\s*\(")
TO_UNITS = re.compile(r"\btoStdU16String\s*\(")
UNITS_CAST = re.compile(
    r"reinterpret_cast<\s*const\s+char16_t\s*\*\s*>\s*\([^;]*\b(?:utf16|unicode)\s*\(\s*\)")
QCHAR_CAST = re.compile(r"reinterpret_cast<\s*const\s+QChar\s*\*\s*>")
UTF16_PARAMETER = r"(?:const\s+)?(?:std::)?(?:u16string_view|u16string\s*&?|char16_t\s*\*)"
QSTRING_PARAMETER = r"(?:const\s+)?QString\s*&?"
# A definition of one parameter, then its body up to the first closing brace.
TO_QSTRING = re.compile(
    r"\bQString\s+(\w+)\s*\(\s*" + UTF16_PARAMETER + r"\s*\w+\s*\)\s*\{([^{}]*)\}")
FROM_QSTRING = re.compile(
    r"\bstd::u16string(?:_view)?\s+(\w+)\s*\(\s*" + QSTRING_PARAMETER + r"\s*\w+\s*\)\s*\{([^{}]*)\}")
ONE_RETURN = re.compile(r"\s*return\b[^;]*;\s*")


def line_of(code, offset):
    return code.count("\n", 0, offset) + 1


def faults_in(relative, code):
    faults = []
    for match in CONVERSION.finditer(code):
        faults.append((line_of(code, match.start()),
                       f"QString::{match.group(1)}; use ToQString ({THE_CONVERTER})"))
    for match in TO_UNITS.finditer(code):
        faults.append((line_of(code, match.start()),
                       f"toStdU16String; use ToU16String ({THE_CONVERTER})"))
    for match in UNITS_CAST.finditer(code):
        faults.append((line_of(code, match.start()), "a QString's units cast to char16_t; "
                       f"use ToU16String or ToU16View ({THE_CONVERTER})"))
    for match in QCHAR_CAST.finditer(code):
        faults.append((line_of(code, match.start()), "char16_t units cast to QChar; "
                       f"use ToQString ({THE_CONVERTER})"))
    for pattern, direction in ((TO_QSTRING, "UTF-16 to QString"),
                               (FROM_QSTRING, "QString to UTF-16")):
        for match in pattern.finditer(code):
            if ONE_RETURN.fullmatch(match.group(2)):
                faults.append((line_of(code, match.start()), f"{match.group(1)}() converts "
                               f"{direction} on its own; use {THE_CONVERTER}"))
    return [f"{relative}:{line}: {text}" for line, text in sorted(faults)]


def main():
    faults = []
    for relative, path in source_files(root_argument(), FOLDERS, skipped=SKIPPED):
        faults += faults_in(relative, strip_comments_and_strings(path.read_text(encoding="utf-8")))
    return report("check-utf16-text", faults, f"conversions outside {THE_CONVERTER}")


if __name__ == "__main__":
    sys.exit(main())
