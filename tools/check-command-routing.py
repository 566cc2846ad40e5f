#!/usr/bin/env python3
"""Fails where a product source routes commands or carries records the long way round.

- A command goes through a table (shell/CommandTable.h), not a long switch: a switch with
  more than MAX_ID_CASES case labels that name IDs (`case Id::k...`, `case Cmd::k...`) is
  reported.
- A control's number stays where the control is made: reading an object name back
  (`objectName()`) to find the number is reported. Setting the name, so that a test or a
  lookup finds the control, is fine.
- A record is one struct: two or more std::vector members of one class whose names differ
  only in their last word (`m_lstCaptionText`, `m_lstCaptionTime`, ...), declared on lines
  of their own or together on one, are parallel lists and are reported; so are two or more
  named for the maker's list controls (`m_lstImages`, `m_lstTransitions`), whose lines stand
  side by side, index for index. They become one vector of a struct.

Comments and strings are not looked at.

Usage: check-command-routing.py [SOURCE_DIR]
"""

import re
import sys

from sourcescan import (closing_brace, report, root_argument, source_files,
                        strip_comments_and_strings)

PRODUCT_FOLDERS = ["platform", "image", "document", "shell", "dialogs", "movie", "app"]

MAX_ID_CASES = 16

ID_CASE = re.compile(r"\bcase\s+\w*(?:Id|Cmd)::k\w+\s*:")
SWITCH = re.compile(r"\bswitch\s*\(")
OBJECT_NAME_READ = re.compile(r"(?:\.|->)\s*objectName\s*\(\s*\)")
VECTOR_MEMBER = re.compile(r"^\s*std::vector<.*>\s+(m_\w+(?:\s*,\s*m_\w+)*)\s*(?:[;={])")
# The name's stem without its last word, when the stem has a word of its own after the
# member prefix: m_lstCaptionText -> m_lstCaption; m_lstImages -> none.
STEM = re.compile(r"^(m_[a-z]*[A-Z]\w*?)[A-Z][a-z0-9]*$")
# A member named for a list control of the maker, whose lines it holds.
LIST_LINES = re.compile(r"^(m_lst)[A-Z]")


def line_of(code, offset):
    return code.count("\n", 0, offset) + 1


def long_switches(code):
    for match in SWITCH.finditer(code):
        start = code.find("{", match.end())
        if start < 0:
            continue
        cases = len(ID_CASE.findall(code, start, closing_brace(code, start)))
        if cases > MAX_ID_CASES:
            yield line_of(code, match.start()), cases


def class_bodies(code):
    """(offset, body) of each class or struct body, nested ones included."""
    for match in re.finditer(r"\b(?:class|struct)\s+\w+[^;{]*\{", code):
        start = match.end() - 1
        yield start, code[start:closing_brace(code, start)]


def parallel_vectors(code):
    for offset, body in class_bodies(code):
        stems = {}
        for number, line in enumerate(body.splitlines()):
            member = VECTOR_MEMBER.match(line)
            if not member:
                continue
            for name in re.split(r"\s*,\s*", member.group(1)):
                stem = STEM.match(name)
                if stem:
                    stems.setdefault(stem.group(1), []).append((number, name))
                elif LIST_LINES.match(name):
                    stems.setdefault(LIST_LINES.match(name).group(1), []).append((number, name))
        for stem, members in stems.items():
            if len(members) > 1:
                first = line_of(code, offset) + members[0][0]
                yield first, [name for _, name in members]


def check(root):
    faults = []
    for relative, path in source_files(root, PRODUCT_FOLDERS):
        code = strip_comments_and_strings(path.read_text(encoding="utf-8"))
        for number, cases in long_switches(code):
            faults.append(f"{relative}:{number}: a switch over {cases} command IDs; "
                          "give the class a CommandTable")
        for match in OBJECT_NAME_READ.finditer(code):
            faults.append(f"{relative}:{line_of(code, match.start())}: reads an object name "
                          "back; keep the control's number where the control is made")
        if path.suffix == ".h":
            for number, names in parallel_vectors(code):
                faults.append(f"{relative}:{number}: parallel vectors {', '.join(names)}; "
                              "one vector of a struct instead")
    return faults


def main():
    root = root_argument()
    faults = check(root)
    return report("check-command-routing", faults, "faults")


if __name__ == "__main__":
    sys.exit(main())
