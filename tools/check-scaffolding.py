#!/usr/bin/env python3
"""Fails when product code still carries scaffolding: a part said to be missing, a
placeholder or stub, or a note left for later.

Every part of the program is built, so product code has no "not built yet", no placeholder
or stub windows, views or panels, and no TODO, FIXME or XXX. Fakes live in tests/support/.
Comments count as much as code here; Qt's placeholder text of an edit is no scaffolding.
The build of the product counts too: cmake/ and the product folders' CMakeLists.txt.

Usage: check-scaffolding.py [SOURCE_DIR]
"""

import re
import sys

from sourcescan import report, root_argument, source_files

PRODUCT_FOLDERS = ["platform", "image", "document", "shell", "dialogs", "movie", "app", "res"]

WORDS = [
    (re.compile(r"\bnot\s+(?:built|written|implemented|wired(?:\s+up)?)\s+yet\b", re.I),
     "a part said to be missing"),
    (re.compile(r"\bnot\s+yet\s+(?:built|written|implemented|wired)\b", re.I),
     "a part said to be missing"),
    (re.compile(r"(?<!set)placeholder(?!text)", re.I), "a placeholder"),
    (re.compile(r"\bstub(?:s|bed)?\b", re.I), "a stub"),
    (re.compile(r"\b(?:TODO|FIXME|XXX)\b"), "a note left for later"),
]


BUILD_SUFFIXES = (".cmake",)
BUILD_NAMES = ("CMakeLists.txt",)


def product_files(root):
    yield from source_files(root, PRODUCT_FOLDERS)
    yield from source_files(root, ["cmake"], suffixes=BUILD_SUFFIXES, names=BUILD_NAMES)
    yield from source_files(root, PRODUCT_FOLDERS, suffixes=(), names=BUILD_NAMES)
    if (root / "CMakeLists.txt").is_file():
        yield "CMakeLists.txt", root / "CMakeLists.txt"


def main():
    faults = []
    for relative, path in product_files(root_argument()):
        lines = path.read_text(encoding="utf-8").splitlines()
        for number, line in enumerate(lines, 1):
            for pattern, what in WORDS:
                match = pattern.search(line)
                if match:
                    faults.append(f"{relative}:{number}: {what} (\"{match.group(0)}\")")
    return report("check-scaffolding", faults, "pieces of scaffolding in product code")


if __name__ == "__main__":
    sys.exit(main())
