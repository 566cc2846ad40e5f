#!/usr/bin/env python3
"""Fails when a product source outside the file-type table knows file types by itself.

The file types live in one table, image/FormatTable.cpp: codes, extensions, names, patterns
and the dialogs' lists. Elsewhere the code asks the table and names the codes, so a new row
reaches every list. Reported, outside the table:
- a string literal that is an extension ("jpg", ".vqd") or holds a pattern ("*.gif");
- a comparison of a file type code with a number ("type == 12"), where the type comes from
  the table's look-ups, from a variable or member whose name says it is a file type, or from
  one the file compares with or sets to a named code ("kind == kFormatAvi"); -1 and "< 0"
  (no type) are no code and pass;
- a numbered case ("case 12:") of a switch on such a type or of one with a named code's case;
- a second rule for a name's extension (QFileInfo::suffix, a search for the last '.'): the
  one rule is in document/FileTypes.cpp.
Comments are not looked at. res/ holds the texts as the windows show them, captions that
name their patterns among them; platform/ lies below the table and names FFmpeg's muxers,
whose names look like extensions.

Usage: check-file-types.py [SOURCE_DIR]
"""

import re
import sys

from sourcescan import closing_brace, product_sources, report, root_argument, scan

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
               r"|(?:\w+(?:\.|->))*\w*(?:[Ff]ileType|[Ff]ormatType)\b(?!\s*\())")
TYPE_VARIABLE = re.compile(r"\b(?:const\s+)?(?:int|auto|int32_t)\s+(\w+)\s*=\s*(?:" + TYPE_SOURCE + r")")
NUMBER = r"(-?\d+)"
COMPARISON = r"\s*(==|!=|<=|>=|<|>)\s*"
# The table's named codes (kFormatAvi, kAllPicturesType) and what is compared with or set to one.
TYPE_NAME = r"\bk(?:Format[A-Z]\w*|\w+Type)\b"
OPERAND = r"((?:\w+(?:\.|->))*[A-Za-z_]\w*)"
NAMED_VARIABLE = [
    re.compile(OPERAND + r"\s*(?:==|!=|(?<![=!<>])=(?!=))\s*" + TYPE_NAME),
    re.compile(TYPE_NAME + r"\s*(?:==|!=)\s*" + OPERAND + r"(?!\s*\()"),
]
SWITCH = re.compile(r"\bswitch\s*\(((?:[^()]|\((?:[^()]|\([^()]*\))*\))*)\)\s*\{")
CASE = re.compile(r"\bcase\s+([^:;]+?)\s*:(?!:)")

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


def literal_faults(literals, extensions):
    words = "|".join(sorted(map(re.escape, extensions), key=len, reverse=True))
    pattern = re.compile(r"\*\.(?:" + words + r")(?![A-Za-z0-9])", re.IGNORECASE)
    whole = re.compile(r"^\.?(?:" + words + r")$", re.IGNORECASE)
    for line, text in literals:
        if pattern.search(text):
            yield line, f"extension pattern \"{text}\"; build it from the file-type table"
        elif whole.match(text):
            yield line, f"extension \"{text}\"; ask the file-type table"


def type_expression(code):
    """The expressions that give a file type code in this code."""
    variables = set(TYPE_VARIABLE.findall(code))
    for test in NAMED_VARIABLE:
        variables.update(m for m in test.findall(code) if not re.fullmatch(TYPE_NAME, m))
    sources = [TYPE_SOURCE] + [r"(?<![\w.>])" + re.escape(v) + r"\b" for v in sorted(variables)]
    return "(?:" + "|".join(sources) + ")"


def case_faults(code, expression):
    switches = []
    for match in SWITCH.finditer(code):
        switches.append((match.end() - 1, closing_brace(code, match.end() - 1), match.group(1)))
    labels = {}
    for match in CASE.finditer(code):
        owners = [s for s in switches if s[0] < match.start() < s[1]]
        if owners:
            labels.setdefault(max(owners), []).append(match)
    subject = re.compile(r"(?:static_cast<\w+>\()?" + expression + r"\)?")
    for switch, cases in labels.items():
        named = any(re.fullmatch(TYPE_NAME, c.group(1)) for c in cases)
        if not named and not subject.fullmatch(switch[2].strip()):
            continue
        for case in cases:
            if re.fullmatch(r"-?\d+", case.group(1)) and int(case.group(1)) != -1:
                line = code.count("\n", 0, case.start()) + 1
                yield line, f"file type code {case.group(1)} switched on; use its name"


def comparison_faults(code):
    expression = type_expression(code)
    yield from case_faults(code, expression)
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
    root = root_argument()
    extensions = table_extensions(root)
    if not extensions:
        print(f"check-file-types: no extensions found in {TABLE}", file=sys.stderr)
        return 2
    faults = []
    for relative, path in product_sources(root, PRODUCT_FOLDERS):
        if relative == TABLE:
            continue
        code, literals = scan(path.read_text(encoding="utf-8"), keep_characters=True)
        found = list(literal_faults(literals, extensions)) + list(comparison_faults(code))
        if relative != EXTENSION_RULE:
            found += list(rule_faults(code))
        faults += [f"{relative}:{line}: {what}" for line, what in sorted(found)]
    return report("check-file-types", faults, f"file-type facts outside {TABLE}")


if __name__ == "__main__":
    sys.exit(main())
