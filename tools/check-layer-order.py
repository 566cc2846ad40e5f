#!/usr/bin/env python3
"""Fails on a write of the layer order outside image/, and on a history step pushed by a
window.

The layer order (each slot's prevLayer and nextLayer, and the document's head slot
m_nHeadLayer) is written through image/LayerOrder alone, so that inserting, removing,
exchanging and re-linking an order read from a file keep one set of rules. An UndoStep
keeps its own copy of a slot's links, the history record: a write into the undo store's
step (`step.`, or a member of the step itself in document/UndoStore.cpp) is that record's,
not the order's. Declarations with their first value are no writes.

The panels and the view reach the history through a document command, never by
CVemoDoc::PushUndo themselves. The sites that still do are in ALLOWED, each with its reason;
an entry whose file no longer pushes a step is refused, so the list shrinks.

Tests, benchmarks and fuzz targets build their fixtures' orders by hand and are not looked
at; nor are comments and strings.

Usage: check-layer-order.py [SOURCE_DIR]
"""

import re
import sys

from sourcescan import report, root_argument, source_files, strip_comments_and_strings

FOLDERS = ["platform", "image", "document", "shell", "dialogs", "movie", "app"]
HOME = ("image/",)
STEP_RECORD = "document/UndoStore.cpp"
WINDOW_FOLDERS = ("shell/", "dialogs/")
# File -> why it still pushes a step of its own.
ALLOWED = {}

WRITE = re.compile(r"\b(prevLayer|nextLayer|m_nHeadLayer)\s*(?:=(?!=)|\+=|-=|\+\+|--)")
PUSH = re.compile(r"\bPushUndo\s*\(")
# What stands before the name: a member access (and its object), or a type (a declaration).
MEMBER = re.compile(r"(\w+)\s*(?:\[[^\]]*\]\s*)*(?:\.|->)\s*$")
TYPED = re.compile(r"[\w>&*]\s+$")


def write_fault(relative, line, match):
    before = line[:match.start()]
    member = MEMBER.search(before)
    if member:
        if member.group(1) == "step" and match.group(1) != "m_nHeadLayer":
            return None
    elif TYPED.search(before) and not before.rstrip().endswith(("return", "else")):
        return None
    elif relative == STEP_RECORD and match.group(1) != "m_nHeadLayer":
        return None
    return f"{relative}:{{}}: {match.group(1)} written; change the layer order through LayerOrder"


def main():
    root = root_argument()
    faults = []
    pushing = set()
    for relative, path in source_files(root, FOLDERS):
        code = strip_comments_and_strings(path.read_text(encoding="utf-8"))
        for number, line in enumerate(code.splitlines(), 1):
            if not relative.startswith(HOME):
                for match in WRITE.finditer(line):
                    fault = write_fault(relative, line, match)
                    if fault:
                        faults.append(fault.format(number))
            if relative.startswith(WINDOW_FOLDERS) and PUSH.search(line):
                pushing.add(relative)
                if relative not in ALLOWED:
                    faults.append(f"{relative}:{number}: PushUndo in a window; record the step "
                                  "in a document command")
    for relative in sorted(ALLOWED):
        if relative not in pushing:
            faults.append(f"{relative}: pushes no step any more; take it out of ALLOWED")
    return report("check-layer-order", faults,
                  "layer order writes outside image/ or steps pushed by windows")


if __name__ == "__main__":
    sys.exit(main())
