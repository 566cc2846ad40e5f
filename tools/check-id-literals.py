#!/usr/bin/env python3
"""Fails when a source outside res/ writes a command, control or resource number.

Every such number is named once in res/ (Cmd::, MenuId::, Icon:: and their siblings) and
used by name elsewhere. A literal is reported when its value is one of the numbers named
in res/ and it stands as a table cell, an argument or a comparison, or when it is at least
1000 and stands where only an ID stands: a case label or a constant whose name says it is
an ID, a tool, a command, an icon, a cursor or a resource. Strings are not looked at.

Comments say the name too: a comment that cites one of the numbers named in res/ is
reported, unless the number is a quantity (part of a ratio or a compound word, followed by
a unit, or a comment of the number alone, as a record's byte offset).

The tests name them too, wherever a number can only be an ID: the contexts above where
any number of 1000 or more is one; a number named in res/ that stands as a table cell, an
argument, a comparison or an assignment on a line that speaks of a tool, a command, an
icon, a cursor, a menu, a button or an ID (`m_nCurTool = ...`, `ExecuteCommand(...)`,
`EXPECT_EQ(view.CursorResource(), ...)`), and a comment that cites one and speaks of
these; and a command number that opens a row of a table (a table of cases by tool). The
tests' other numbers are sizes, years, seeds and offsets as often as not. The tables that pin the
numbering itself (the menus, the bar's buttons, the icon files, which are named by number)
are tables of numbers on purpose, and their rows speak of none of these.
"""

import re
import sys

from sourcescan import (report, root_argument, source_files, split_code_and_comments,
                        strip_comments_and_strings)

PRODUCT_FOLDERS = ["platform", "image", "document", "shell", "dialogs", "movie", "app"]
TEST_FOLDERS = ["tests"]
# The checks' own planted trees and the test pictures.
TEST_SKIPPED = ("tests/tools/", "tests/data/")

ALLOWED: set[str] = set()

MIN_ID = 1000
NUMBER = r"(?<![\w.])(\d{4,5})(?![\w.'])"
NAMED_ID = re.compile(r"=\s*(\d+)\s*[;,]")
# Where any number of 1000 or more is an ID.
ID_CONTEXT = [
    re.compile(r"\bcase\s+" + NUMBER),
    re.compile(r"\b\w*(Id|ID|Ids|Tool|Tools|Command|Commands|Cmd|Icon|Icons|Cursor|Resource|Menu)\w*"
               r"(\[\d*\])?\s*=\s*\{?\s*" + NUMBER),
]
# Where a number named in res/ stands for that name: a table cell, an argument, a comparison.
NAMED_CONTEXT = re.compile(r"(?:^|[{(,]|[=!]=)\s*" + NUMBER)
# In tests: a line that speaks of an ID, and the places a number named in res/ is one there.
SPEAKS_OF_ID = re.compile(r"(?:[Tt]ool|[Bb]utton|[Cc]ommand|[Cc]md|[Ii]con|[Cc]ursor|[Mm]enu"
                          r"|(?<![a-z])[Ii]ds?(?![a-z])|ID)")
TEST_CONTEXT = re.compile(r"(?:^|[{(,]|[=!<>]?=)\s*" + NUMBER)
# In tests: a command number that opens a row of a table, as a table of cases by tool does.
TABLE_ROW = re.compile(r"(?:^\s*|[{,]\s*)\{\s*" + NUMBER + r"\s*,")


# A cited number in a comment, unless it is a quantity: part of a ratio ("1001/30000") or
# of a compound word ("5003-slot"), or followed by a unit ("1001 seconds").
COMMENT_NUMBER = re.compile(
    r"(?<![\w./-])(\d{4,5})(?![\w'/-])(?!\.\d)"
    r"(?!\s*(?:seconds?|frames?|bytes?|rows?|columns?|pixels?|px|ms|Hz|bits?|%)(?!\w))")
ONLY_A_NUMBER = re.compile(r"^\s*(//|/\*)?\s*\d+\s*(\*/)?\s*$")


def cited_ids(comment_line, ids):
    """The numbers named in res/ that a line of comments cites."""
    if ONLY_A_NUMBER.match(comment_line):
        return set()
    return {int(m.group(1)) for m in COMMENT_NUMBER.finditer(comment_line)} & ids


def numbers(pattern, line):
    return {int(m.group(1)) for m in pattern.finditer(line)}


def named_ids(root, headers="*.h"):
    values = set()
    for header in sorted((root / "res").glob(headers)):
        for match in NAMED_ID.finditer(strip_comments_and_strings(header.read_text())):
            value = int(match.group(1))
            if value >= MIN_ID:
                values.add(value)
    return values


def main():
    root = root_argument()
    ids = named_ids(root)
    commands = named_ids(root, "CommandIds.h")
    if not ids:
        print("check-id-literals: no IDs found under res/", file=sys.stderr)
        return 2
    faults = []
    sources = [(relative, path, False) for relative, path
               in source_files(root, PRODUCT_FOLDERS, skipped=tuple(ALLOWED))]
    sources += [(relative, path, True) for relative, path
                in source_files(root, TEST_FOLDERS, skipped=TEST_SKIPPED)]
    for relative, path, in_tests in sources:
        code, comments = split_code_and_comments(path.read_text(encoding="utf-8"))
        for number, line in enumerate(code.splitlines(), 1):
            if in_tests:
                found = numbers(TABLE_ROW, line) & commands
                if SPEAKS_OF_ID.search(line):
                    found |= numbers(TEST_CONTEXT, line) & ids
            else:
                found = numbers(NAMED_CONTEXT, line) & ids
            for pattern in ID_CONTEXT:
                found |= {int(m.group(m.lastindex)) for m in pattern.finditer(line)
                          if int(m.group(m.lastindex)) >= MIN_ID}
            for value in sorted(found):
                faults.append(f"{relative}:{number}: numeric ID {value}; name it in res/")
        for number, line in enumerate(comments.splitlines(), 1):
            if in_tests and not SPEAKS_OF_ID.search(line):
                continue
            for value in sorted(cited_ids(line, ids)):
                faults.append(f"{relative}:{number}: comment cites ID {value}; say its name")
    return report("check-id-literals", faults, "numeric IDs outside res/ (in code or comments)")


if __name__ == "__main__":
    sys.exit(main())
