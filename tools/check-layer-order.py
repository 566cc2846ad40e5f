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
CVemoDoc::PushUndo (or PushUndoAsLongWork, or the undo store's Push) themselves: a call, a
pointer to the member, through an alias of the document's type or a macro, read from the
build's units by clang. The sites that still do are in ALLOWED, each with its reason; an
entry whose file no longer pushes a step is refused, so the list shrinks.

Tests, benchmarks and fuzz targets build their fixtures' orders by hand and are not looked
at; nor are comments and strings.

Usage: check-layer-order.py SOURCE_DIR [BUILD_DIR]   (BUILD_DIR/compile_commands.json)
       check-layer-order.py --planted TREE
"""

import re
import sys

import astscan
from sourcescan import source_files, strip_comments_and_strings

FOLDERS = ["platform", "image", "document", "shell", "dialogs", "movie", "app"]
HOME = ("image/",)
STEP_RECORD = "document/UndoStore.cpp"
WINDOW_FOLDERS = ("shell/", "dialogs/")
# File -> why it still pushes a step of its own.
ALLOWED = {}

# Bound name -> the member that pushes a step.
PUSHES = {
    "PushUndo": 'cxxMethodDecl(hasName("PushUndo"), ofClass(hasName("CVemoDoc")))',
    "PushUndoAsLongWork":
        'cxxMethodDecl(hasName("PushUndoAsLongWork"), ofClass(hasName("CVemoDoc")))',
    "UndoStore::Push": 'cxxMethodDecl(hasName("Push"), ofClass(hasName("UndoStore")))',
}

WRITE = re.compile(r"\b(prevLayer|nextLayer|m_nHeadLayer)\s*(?:=(?!=)|\+=|-=|\+\+|--)")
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


def push_matchers():
    for bound, member in PUSHES.items():
        yield bound, f"memberExpr(member({member}))"
        yield bound, f"declRefExpr(to({member}))"
    # In a template the document's type may not be known yet: the name alone.
    yield "PushUndo", 'cxxDependentScopeMemberExpr(hasMemberName("PushUndo"))'


PUSH_RULE = astscan.Rule(
    tool="check-layer-order", summary="steps pushed by windows",
    folders=tuple(f.rstrip("/") for f in WINDOW_FOLDERS), matchers=tuple(push_matchers()),
    message=lambda bound, relative: f"{bound} in a window; record the step in a document "
                                    "command",
    names=("PushUndo", "PushUndoAsLongWork", "Push"))


def write_faults(root):
    faults = []
    for relative, path in source_files(root, FOLDERS):
        if relative.startswith(HOME):
            continue
        code = strip_comments_and_strings(path.read_text(encoding="utf-8"))
        for number, line in enumerate(code.splitlines(), 1):
            for match in WRITE.finditer(line):
                fault = write_fault(relative, line, match)
                if fault:
                    faults.append(fault.format(number))
    return faults


def faults(root, pushes):
    """The writes' faults, then the pushes' outside ALLOWED and the stale entries of it."""
    found = write_faults(root) + [f.text for f in pushes if f.relative not in ALLOWED]
    pushing = {f.relative for f in pushes}
    for relative in sorted(ALLOWED):
        if relative not in pushing:
            found.append(f"{relative}: pushes no step any more; take it out of ALLOWED")
    return found


SUMMARY = "layer order writes outside image/ or steps pushed by windows"


def main():
    root, build, planted = astscan.arguments()
    (pushes,), broken = astscan.run([PUSH_RULE], root, build, planted)
    return astscan.report([("check-layer-order", SUMMARY, faults(root, pushes))], broken)


if __name__ == "__main__":
    sys.exit(main())
