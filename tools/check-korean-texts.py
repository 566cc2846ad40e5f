#!/usr/bin/env python3
"""Fails when a Korean text is written in more than one product file, or a history step is
recorded under a text written at the call.

A string literal with six or more Hangul syllables lives in one product file: a text that
several need is named once in res/ (res/DialogTexts.h, res/DocumentTexts.h) or, for a
history step, in document/HistorySteps.h, and used by that name. A step takes its history
icon from its name when it is pushed, so PushUndo (and the canvas view's pushUndo) takes a
name from document/HistorySteps.h, never a literal. Comments are not looked at; res/ and tests/ are
not product files.

Usage: check-korean-texts.py [SOURCE_DIR]
"""

import collections
import re
import sys

from sourcescan import report, root_argument, source_files, scan

FOLDERS = ["platform", "image", "document", "shell", "dialogs", "movie", "app"]
LEAST_SYLLABLES = 6
LITERAL_STEP = re.compile(r"\b[Pp]ushUndo\s*\(\s*(?:u8|u|U|L)?R?\"\"")


def syllables(text):
    return sum(1 for c in text if "\uac00" <= c <= "\ud7a3")


def line_of(code, offset):
    return code.count("\n", 0, offset) + 1


def main():
    faults = []
    places = collections.defaultdict(list)
    for relative, path in source_files(root_argument(), FOLDERS):
        code, literals = scan(path.read_text(encoding="utf-8"))
        for match in LITERAL_STEP.finditer(code):
            faults.append(f"{relative}:{line_of(code, match.start())}: a history step recorded "
                          "under a literal; name it in document/HistorySteps.h")
        for line, text in literals:
            if syllables(text) >= LEAST_SYLLABLES:
                places[text].append((relative, line))
    for text, where in places.items():
        files = sorted({relative for relative, _ in where})
        if len(files) < 2:
            continue
        for relative, line in where:
            faults.append(f"{relative}:{line}: \"{text}\" is written in {len(files)} files "
                          f"({', '.join(files)}); name it once in res/")
    return report("check-korean-texts", sorted(faults), "texts written twice or steps unnamed")


if __name__ == "__main__":
    sys.exit(main())
