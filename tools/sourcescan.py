"""What the source checks of tools/ share: walking the sources of some folders, their code
without comments and strings, and reporting."""

import pathlib
import sys

SOURCE_SUFFIXES = (".h", ".cpp")


def source_files(root, folders, skipped=(), suffixes=SOURCE_SUFFIXES, names=()):
    """(path relative to root in / form, path) of each source below folders, in order: a
    file with one of suffixes or named one of names; a relative path equal to or starting
    with one of skipped is left out."""
    root = pathlib.Path(root)
    for folder in folders:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if (path.suffix not in suffixes and path.name not in names) or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            if any(relative == s or relative.startswith(s) for s in skipped):
                continue
            yield relative, path


def product_sources(root, folders):
    """(relative path, path) of each .h and .cpp file below the folders of root."""
    return source_files(root, folders)


def digit_separator(text, i):
    """Whether the ' at i stands inside a number (1'000, 0xFF'FF), not before a
    character (u'.', 'a')."""
    start = i
    while start > 0 and (text[start - 1].isalnum() or text[start - 1] == "_"):
        start -= 1
    return start < i and text[start].isdigit()


def scan(text, keep_characters=False):
    """The code with comments blanked (their line breaks kept) and each string literal
    written as "" (a character literal as '' unless keep_characters), and the string
    literals' texts with their line numbers."""
    out, literals = [], []
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            block = text[i:n if j < 0 else j + 2]
            out.append("\n" * block.count("\n"))
            line += block.count("\n")
            i = n if j < 0 else j + 2
        elif c == '"' or (c == "'" and not digit_separator(text, i)):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            if c == '"':
                literals.append((line, text[i + 1:j]))
            out.append(text[i:j + 1] if c == "'" and keep_characters else c + c)
            # An unclosed literal ends with its line, whose break still counts.
            i = j if j < n and text[j] == "\n" else j + 1
        else:
            if c == "\n":
                line += 1
            out.append(c)
            i += 1
    return "".join(out), literals


def strip_comments_and_strings(text):
    return scan(text)[0]


def split_code_and_comments(text):
    """The code as strip_comments_and_strings gives it, and the comments alone, line for
    line (everything else blanked, line breaks kept)."""
    code = scan(text)[0]
    comments = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            comments.append(text[i:n if j < 0 else j])
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            comments.append(text[i:n if j < 0 else j + 2])
            i = n if j < 0 else j + 2
        elif c == '"' or (c == "'" and not digit_separator(text, i)):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j if j < n and text[j] == "\n" else j + 1
        else:
            if c == "\n":
                comments.append(c)
            i += 1
    return code, "".join(comments)


def closing_brace(code, start):
    """The offset of the brace that closes the one at start (or the end of the code)."""
    depth = 0
    for i in range(start, len(code)):
        if code[i] == "{":
            depth += 1
        elif code[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(code)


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
