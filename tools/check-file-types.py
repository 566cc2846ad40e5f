#!/usr/bin/env python3
"""Fails when a product source outside the file-type table knows file types by itself.

The file types live in one table, image/FormatTable.cpp: codes, extensions, names, patterns
and the dialogs' lists. Elsewhere the code asks the table and names the codes, so a new row
reaches every list. Reported, outside the table:
- a string literal that is an extension ("jpg", ".vqd") or holds a pattern ("*.gif");
- a comparison of a file type code with a number ("type == 12"), where the type comes from
  the table's look-ups or from a variable or member whose name says it is a file type;
  -1 and "< 0" (no type) are no code and pass;
- a second rule for a name's extension (QFileInfo::suffix, a search for the last '.'): the
  one rule is in document/FileTypes.cpp.
Comments are not looked at. res/ holds the texts as the windows show them, captions that
name their patterns among them; platform/ lies below the table and names FFmpeg's muxers,
whose names look like extensions.

Usage: check-file-types.py [SOURCE_DIR]
"""

import pathlib
import re
import sys

PRODUCT_FOLDERS = ["image", "document", "shell", "dialogs", "movie", "app"]
TABLE = "image/FormatTable.cpp"
EXTENSION_RULE = "document/FileTypes.cpp"

# Where the table writes an extension or an entry name: u"jpg" inside its rows and lists.
TABLE_WORD = re.compile(r'u"([a-z0-9]{2,5})"')

# Expressions that give a file type code.
TYPE_SOURCE = (r"(?:\bGetFileTypeFromExtension\s*\([^()]*(?:\([^()]*\)[^()]*)*\)"
               r"|\bGetFileTypeOfPath\s*\([^()]*(?:\([^()]*\)[^()]*)*\)"
               r"|\bFindFormatOfExtension\s*\([^()]*\)"
               r"|\bGetAudioFileType\s*\(\s*\)"
               r"|(?:\w+(?:\.|->))*\w*(?:FileType|FormatType)\b(?!\s*\())")
TYPE_VARIABLE = re.compile(r"\b(?:const\s+)?(?:int|auto|int32_t)\s+(\w+)\s*=\s*(?:" + TYPE_SOURCE + r")")
NUMBER = r"(-?\d+)"
COMPARISON = r"\s*(==|!=|<=|>=|<|>)\s*"

SECOND_RULE = [
    re.compile(r"\.(?:complete)?[sS]uffix\s*\(\s*\)"),
    re.compile(r"\b(?:rfind|lastIndexOf|find_last_of)\s*\(\s*u?'\.'"),
    re.compile(r"\b(?:rfind|lastIndexOf|find_last_of)\s*\(\s*u?\"\.\""),
]


def table_extensions(root):
    text = (root / TABLE).read_text(encoding="utf-8")
    words = set(TABLE_WORD.findall(text))
    if not words:
        return None
    return words


def split_code(text):
    """The code with comments blanked and string literals replaced by "", and the literals
    found with their line numbers."""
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
        elif c == '"':
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            literals.append((line, text[i + 1:j]))
            out.append('""')
            i = j + 1
        elif c == "'" and not (i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_")):
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            if c == "\n":
                line += 1
            out.append(c)
            i += 1
    return "".join(out), literals


def literal_faults(literals, extensions):
    words = "|".join(sorted(map(re.escape, extensions), key=len, reverse=True))
    pattern = re.compile(r"\*\.(?:" + words + r")(?![A-Za-z0-9])", re.IGNORECASE)
    whole = re.compile(r"^\.?(?:" + words + r")$", re.IGNORECASE)
    for line, text in literals:
        if pattern.search(text):
            yield line, f"extension pattern \"{text}\"; build it from the file-type table"
        elif whole.match(text):
            yield line, f"extension \"{text}\"; ask the file-type table"


def comparison_faults(code):
    variables = set(TYPE_VARIABLE.findall(code))
    sources = [TYPE_SOURCE] + [r"\b" + re.escape(v) + r"\b" for v in sorted(variables)]
    expression = "(?:" + "|".join(sources) + ")"
    tests = [
        re.compile(expression + COMPARISON + NUMBER + r"(?![\w.])"),
        re.compile(r"(?<![\w.])" + NUMBER + COMPARISON + expression),
    ]
    for number, text in enumerate(code.splitlines(), 1):
        for test in tests:
            for match in test.finditer(text):
                groups = [g for g in match.groups() if g is not None]
                operator = next(g for g in groups if re.fullmatch(r"==|!=|<=|>=|<|>", g))
                value = int(next(g for g in groups if re.fullmatch(r"-?\d+", g)))
                if value == -1 or (value == 0 and operator in ("<", ">=")):
                    continue
                yield number, f"file type code {value} compared; use its name"


def rule_faults(code):
    for number, text in enumerate(code.splitlines(), 1):
        for rule in SECOND_RULE:
            if rule.search(text):
                yield number, "a second extension rule; use GetPathExtension or FindExtensionDot"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    extensions = table_extensions(root)
    if not extensions:
        print(f"check-file-types: no extensions found in {TABLE}", file=sys.stderr)
        return 2
    faults = []
    for folder in PRODUCT_FOLDERS:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            if relative == TABLE:
                continue
            code, literals = split_code(path.read_text(encoding="utf-8"))
            found = list(literal_faults(literals, extensions)) + list(comparison_faults(code))
            if relative != EXTENSION_RULE:
                found += list(rule_faults(code))
            faults += [f"{relative}:{line}: {what}" for line, what in sorted(found)]
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-file-types: {len(faults)} file-type facts outside {TABLE}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
