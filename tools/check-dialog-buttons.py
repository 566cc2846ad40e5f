#!/usr/bin/env python3
"""Fails when a dialog or a window shades its buttons or writes its rectangles on its own.

shell/qt/ShadeButton holds the button with its grey (kButtonGrey) and the named shadings
(kDialogShade and its siblings, applied with ApplyShade, or MakeGreyButton of
dialogs/DialogControls); dialogs/DialogControls holds EdgeRect, the rectangle given by its
edges. Reported in dialogs/, movie/ and shell/qt/ outside those two:
- SetShade( with a number among its arguments (use a named shading);
- a definition of kButtonGrey, or the grey written out (0xC8C8C8, MakeColorRef(200, 200, 200));
- in dialogs/ and movie/, a rectangle built from its edges by hand, QRect(l, t, r - l, b - t)
  and its like, or a function of its own named EdgeRect (shell/qt lies below EdgeRect and
  has no dialog templates).
Comments and strings are not looked at.

Usage: check-dialog-buttons.py [SOURCE_DIR]
"""

import re
import sys

from sourcescan import report, root_argument, source_files, strip_comments_and_strings

FOLDERS = ["dialogs", "movie", "shell/qt"]
THE_CONTROLS = ("dialogs/DialogControls.h", "dialogs/DialogControls.cpp",
                "shell/qt/ShadeButton.h", "shell/qt/ShadeButton.cpp")
RECTANGLE_FOLDERS = ("dialogs/", "movie/")

SET_SHADE = re.compile(r"\bSetShade\s*\(([^;]*?)\)\s*;")
NUMBER = re.compile(r"(?<![\w.])\d")
GREY_DEFINITION = re.compile(r"\bkButtonGrey\s*(=|\{)")
GREY_WRITTEN = re.compile(r"\b0[xX]0*[cC]8[cC]8[cC]8\b|\bMakeColorRef\s*\(\s*200\s*,\s*200\s*,\s*200\s*\)")
EDGES = [
    re.compile(r"\b(?:QRect|setGeometry)\s*\(\s*(\w+)\s*,\s*(\w+)\s*,\s*\w+\s*-\s*\1\s*,\s*\w+\s*-\s*\2\s*\)"),
    re.compile(r"\bQRect\s*\(\s*QPoint\s*\(\s*\w+\s*,\s*\w+\s*\)\s*,\s*QPoint\s*\(\s*\w+\s*-\s*1\s*,"
               r"\s*\w+\s*-\s*1\s*\)\s*\)"),
    re.compile(r"\bQRect\s+EdgeRect\s*\([^;{]*\)\s*\{"),
]


def line_of(code, offset):
    return code.count("\n", 0, offset) + 1


def faults_in(relative, code):
    faults = []
    for match in SET_SHADE.finditer(code):
        if NUMBER.search(match.group(1)):
            faults.append((line_of(code, match.start()),
                           "SetShade with numbers; use a named shading (ApplyShade, shell/qt/ShadeButton.h)"))
    for match in GREY_DEFINITION.finditer(code):
        faults.append((line_of(code, match.start()), "a second kButtonGrey; use shell/qt/ShadeButton.h's"))
    for match in GREY_WRITTEN.finditer(code):
        faults.append((line_of(code, match.start()), "the button grey written out; use kButtonGrey"))
    for pattern in EDGES if relative.startswith(RECTANGLE_FOLDERS) else ():
        for match in pattern.finditer(code):
            faults.append((line_of(code, match.start()),
                           "a rectangle made from its edges by hand; use EdgeRect (dialogs/DialogControls.h)"))
    return [f"{relative}:{line}: {text}" for line, text in sorted(faults)]


def main():
    faults = []
    for relative, path in source_files(root_argument(), FOLDERS, skipped=THE_CONTROLS):
        faults += faults_in(relative, strip_comments_and_strings(path.read_text(encoding="utf-8")))
    return report("check-dialog-buttons", faults, "buttons or rectangles made by hand")


if __name__ == "__main__":
    sys.exit(main())
