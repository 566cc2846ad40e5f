#!/usr/bin/env python3
"""Fails when product code still carries scaffolding: a part said to be missing, a
placeholder or stub, or a note left for later.

Every part of the program is built, so product code has no "not built yet", no placeholder
or stub windows, views or panels, and no TODO, FIXME or XXX. Fakes live in tests/support/.
Comments count as much as code here; Qt's placeholder text of an edit is no scaffolding.

Usage: check-scaffolding.py [SOURCE_DIR]
"""

import pathlib
import re
import sys

PRODUCT_FOLDERS = ["platform", "image", "document", "shell", "dialogs", "movie", "app", "res"]
SUFFIXES = (".h", ".cpp")

WORDS = [
    (re.compile(r"\bnot\s+(?:built|written|implemented|wired(?:\s+up)?)\s+yet\b", re.I),
     "a part said to be missing"),
    (re.compile(r"\bnot\s+yet\s+(?:built|written|implemented|wired)\b", re.I),
     "a part said to be missing"),
    (re.compile(r"(?<!set)placeholder(?!text)", re.I), "a placeholder"),
    (re.compile(r"\bstub(?:s|bed)?\b", re.I), "a stub"),
    (re.compile(r"\b(?:TODO|FIXME|XXX)\b"), "a note left for later"),
]


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    faults = []
    for folder in PRODUCT_FOLDERS:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            lines = path.read_text(encoding="utf-8").splitlines()
            for number, line in enumerate(lines, 1):
                for pattern, what in WORDS:
                    match = pattern.search(line)
                    if match:
                        faults.append(f"{relative}:{number}: {what} (\"{match.group(0)}\")")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-scaffolding: {len(faults)} pieces of scaffolding in product code",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
