#!/usr/bin/env python3
"""Fails when code above or below the shell's windows finds the main frame by itself.

The frame reaches the dialogs and panels through its parts, and lends them what they need
of it (the roles of document/FrameRoles.h, shell/qt/UiResources.h). Outside shell/qt no
code turns a reference into a CMainFrame (dynamic_cast, static_cast, qobject_cast,
reinterpret_cast, const or not) nor looks through the application's top-level windows for
one. Comments and strings are not looked at. The product folders are checked; tests may
reach the frame as they like.

Usage: check-frame-reach.py [SOURCE_DIR]
"""

import re
import sys

from sourcescan import report, root_argument, source_files, strip_comments_and_strings

FOLDERS = ["platform", "image", "document", "shell", "dialogs", "movie", "app"]
HOME = "shell/qt/"
CAST = re.compile(r"\b(dynamic_cast|static_cast|qobject_cast|reinterpret_cast)\s*<\s*"
                  r"(?:const\s+)?CMainFrame\b")
SCAN = re.compile(r"\b(topLevelWidgets|topLevelWindows)\b")


def main():
    faults = []
    for relative, path in source_files(root_argument(), FOLDERS, skipped=(HOME,)):
        code = strip_comments_and_strings(path.read_text(encoding="utf-8"))
        for number, line in enumerate(code.splitlines(), 1):
            for match in CAST.finditer(line):
                faults.append(f"{relative}:{number}: {match.group(1)} to CMainFrame; take the "
                              "role the frame lends (document/FrameRoles.h, "
                              "shell/qt/UiResources.h)")
            for match in SCAN.finditer(line):
                faults.append(f"{relative}:{number}: {match.group(1)} looks for a window; take "
                              "the role the frame lends")
    return report("check-frame-reach", faults, "places outside shell/qt find the main frame")


if __name__ == "__main__":
    sys.exit(main())
