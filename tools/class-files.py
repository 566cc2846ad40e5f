#!/usr/bin/env python3
"""Writes, or checks, README.md's table of the classes that live in a header named otherwise.

The house rule: a class lives in a header named after it, without the MFC `C` prefix
(`CVemoDoc` in `document/VemoDoc.h`). Where a class does not, the README says where it is,
in a table between `<!-- class-files:begin -->` and `<!-- class-files:end -->`: each class
(the `class` keyword) defined in a header of the product folders (platform/, image/,
document/, shell/, dialogs/, movie/, app/) whose file name is neither its name nor its name
without the `C`. A struct counts only when named like a window class
(`C` and a capital, `CDlg_`, `Dlg`, `DlgBar_`), since the records, options and rows would
flood the table. Only top-level definitions count: not forward declarations, not a class
nested in a class or a function, not one in an anonymous namespace (named namespaces are
looked into). Comments, strings and preprocessor lines are not looked at.

Usage: class-files.py --check [SOURCE_DIR]   fails, listing the rows that differ, when the
                                             README's table is not the one this would write
       class-files.py --write [SOURCE_DIR]   writes the table into the README
"""

import pathlib
import re
import sys

from sourcescan import report, source_files, strip_comments_and_strings

PRODUCT_FOLDERS = ["platform", "image", "document", "shell", "dialogs", "movie", "app"]
README = "README.md"
BEGIN = "<!-- class-files:begin -->"
END = "<!-- class-files:end -->"
HEADING = ["| class | header |", "|---|---|"]

WINDOW_NAME = re.compile(r"^(?:C[A-Z]|CDlg_|Dlg|DlgBar_)")
MFC_NAME = re.compile(r"^C[A-Z]")
TOKEN = re.compile(r"[A-Za-z_]\w*|\d[\w'.]*|::|\[\[|\]\]|\S")
PREPROCESSOR = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)


def tokens_of(text):
    code = strip_comments_and_strings(text)
    code = PREPROCESSOR.sub(lambda m: "\n" * m.group(0).count("\n"), code)
    return TOKEN.findall(code)


def identifier(token):
    return token[0].isalpha() or token[0] == "_"


def skip_brackets(tokens, i, opening, closing):
    """The index after the bracket group that opens at i."""
    depth = 0
    while i < len(tokens):
        depth += (tokens[i] == opening) - (tokens[i] == closing)
        i += 1
        if depth == 0:
            break
    return i


def definition_at(tokens, i):
    """The name of the class or struct whose definition begins with the key word at i; None
    when it is no definition (a forward declaration, an elaborated type, a template
    parameter, an enum class)."""
    if i > 0 and tokens[i - 1] == "enum":
        return None
    j, name = i + 1, None
    while j < len(tokens):
        if tokens[j] == "[[":
            j = skip_brackets(tokens, j, "[[", "]]")
        elif tokens[j] == "alignas":
            j = skip_brackets(tokens, j + 1, "(", ")")
        elif identifier(tokens[j]) and tokens[j] != "final":
            name, j = tokens[j], j + 1
        else:
            break
    if name is None:
        return None
    if j < len(tokens) and tokens[j] == "final":
        j += 1
    if j < len(tokens) and tokens[j] == ":":
        while j < len(tokens) and tokens[j] not in ("{", ";"):
            j += 1
    return name if j < len(tokens) and tokens[j] == "{" else None


def opens_namespace(tokens, i):
    """Whether the brace at i opens a named namespace or an extern "C" block, whose
    classes are still at the top, as against anything else (a class, a function, an
    anonymous namespace)."""
    j = i - 1
    while j >= 0 and (identifier(tokens[j]) or tokens[j] == "::") and tokens[j] != "namespace":
        j -= 1
    if j >= 0 and tokens[j] == "namespace":
        return j < i - 1
    return i >= 3 and tokens[i - 3:i] == ["extern", '"', '"']


def classes_in(text):
    """The names of the classes, and the structs named like windows, defined at the top of
    a header's text."""
    tokens = tokens_of(text)
    names = []
    # Per open brace: whether classes inside it are still at the top.
    open_braces = []
    for i, token in enumerate(tokens):
        if token in ("class", "struct") and all(open_braces):
            name = definition_at(tokens, i)
            if name and (token == "class" or WINDOW_NAME.match(name)):
                names.append(name)
        elif token == "{":
            open_braces.append(opens_namespace(tokens, i))
        elif token == "}" and open_braces:
            open_braces.pop()
    return names


def named_after(name, stem):
    if stem == name or (MFC_NAME.match(name) is not None and stem == name[1:]):
        return True
    # The dialogs' own rule: CDlg_<name> lives in <Name>Dialog.h.
    return name.startswith("CDlg_") and \
        stem.casefold() == (name[len("CDlg_"):].replace("_", "") + "Dialog").casefold()


def table_rows(root):
    rows = set()
    for relative, path in source_files(root, PRODUCT_FOLDERS, suffixes=(".h",)):
        for name in classes_in(path.read_text(encoding="utf-8")):
            if not named_after(name, path.stem):
                rows.add((name, relative))
    return [f"| `{name}` | `{header}` |"
            for name, header in sorted(rows, key=lambda row: (row[0].casefold(), row))]


def readme_parts(text):
    """The README's text before the table, the table's lines and the text after it; None
    when the markers are missing."""
    begin, end = text.find(BEGIN), text.find(END)
    if begin < 0 or end < begin:
        return None
    inside = text[begin + len(BEGIN):end].strip("\n")
    return text[:begin + len(BEGIN)], inside.split("\n") if inside else [], text[end:]


def main(argv):
    mode = argv[1] if len(argv) > 1 else ""
    if mode not in ("--check", "--write"):
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(argv[2] if len(argv) > 2 else ".").resolve()
    readme = root / README
    parts = readme_parts(readme.read_text(encoding="utf-8")) if readme.is_file() else None
    if parts is None:
        print(f"{README}: no lines {BEGIN} and {END} to hold the table", file=sys.stderr)
        return 1
    wanted = HEADING + table_rows(root)
    before, written, after = parts
    if mode == "--write":
        if written != wanted:
            readme.write_text(before + "\n" + "\n".join(wanted) + "\n" + after, encoding="utf-8")
        return 0
    faults = [f"{README}: missing row {line}" for line in wanted if line not in written]
    faults += [f"{README}: stale row {line}" for line in written if line not in wanted]
    if not faults and written != wanted:
        faults.append(f"{README}: the table's rows are out of order or repeated")
    return report("class-files", faults,
                  "rows of the class-to-header table differ (tools/class-files.py --write)")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
