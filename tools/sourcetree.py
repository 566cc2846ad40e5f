"""What the tree checks in tools/ share: walking the sources of some folders and reporting."""

import pathlib
import sys

SOURCE_SUFFIXES = (".h", ".cpp")


def source_files(root, folders, skipped=()):
    """(path relative to root in / form, path) of each source below folders, in order; a
    relative path equal to or starting with one of skipped is left out."""
    for folder in folders:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            if any(relative == s or relative.startswith(s) for s in skipped):
                continue
            yield relative, path


def strip_comments_and_strings(text):
    """The text with its comments gone and its strings emptied, lines kept where they were."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            block = text[i:n if j < 0 else j + 2]
            out.append("\n" * block.count("\n"))
            i = n if j < 0 else j + 2
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def report(tool, faults, summary):
    """Prints the faults, then the tool's summary of them; the exit status."""
    for fault in faults:
        print(fault)
    if faults:
        print(f"{tool}: {len(faults)} {summary}", file=sys.stderr)
        return 1
    return 0


def root_argument():
    return pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
