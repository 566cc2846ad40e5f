#!/usr/bin/env python3
"""Counts the places above document/ that reach into the document's fields.

The windows change the document through its commands and read it through its const
accessors (State(), CurLayer(), ...). The fields are the members CVemoDoc and its tools side
declare (document/VemoDoc.h, document/CanvasTools.h). A use is one of them after -> or . on
a document: a name the file declares as a CVemoDoc (pointer, reference or owner, or auto
from a call that gives one), one of the usual names (doc, pDoc, m_pDoc, document,
m_document), a call of a function declared to give a CVemoDoc (GetDocument(),
GetActiveVemoDoc(), ...), or (*name). Comments and strings are not looked at.

Every use found is printed with the count per field, and any use fails the check: none is
left. --ceiling N lets N uses pass, for the self-test that counts planted ones.

Usage: check-document-fields.py [--ceiling N] [SOURCE_DIR]
"""

import collections
import pathlib
import re
import sys

from sourcescan import source_files, strip_comments_and_strings

CEILING = 0
FOLDERS = ["shell", "dialogs", "movie", "app"]
DECLARING = ["document/VemoDoc.h", "document/CanvasTools.h"]
USUAL_NAMES = {"doc", "pDoc", "m_pDoc", "document", "m_document"}

FIELD = re.compile(r"(?<![.>\w])(m_\w+)\s*(?:=[^=]|;|\{|\[|,)")
# A name declared as a document: CVemoDoc* name, const CVemoDoc& name, CVemoDoc *const name.
DECLARED = re.compile(r"\b(?:CVemoDoc|CanvasTools)\s*(?:const\s*)?[*&]{1,2}\s*(?:const\s+)?(\w+)"
                      r"\s*(\()?")
OWNED = re.compile(r"\b(?:unique_ptr|shared_ptr)\s*<\s*CVemoDoc\s*>\s*[*&]?\s*(\w+)\s*(\()?")
AUTO = r"\bauto\s*[*&]?\s*(\w+)\s*=\s*(?:[\w.>-]*?(?:->|\.))?({calls})\s*\("


def declared_fields(root):
    fields = set()
    for relative in DECLARING:
        path = root / relative
        if path.is_file():
            code = strip_comments_and_strings(path.read_text(encoding="utf-8"))
            fields.update(FIELD.findall(code))
    return fields


def document_names(code, calls):
    """The variables code declares as documents, and the functions it declares to give one."""
    variables, functions = set(), set()
    for pattern in (DECLARED, OWNED):
        for match in pattern.finditer(code):
            (functions if match.group(2) else variables).add(match.group(1))
    if calls:
        auto = re.compile(AUTO.format(calls="|".join(sorted(calls))))
        variables.update(match.group(1) for match in auto.finditer(code))
    return variables, functions


def main():
    arguments = sys.argv[1:]
    ceiling = CEILING
    if arguments[:1] == ["--ceiling"]:
        ceiling = int(arguments[1])
        arguments = arguments[2:]
    root = pathlib.Path(arguments[0] if arguments else ".").resolve()
    fields = declared_fields(root)
    files = []
    # What a header declares (a member CVemoDoc& m_doc, a function that gives a document) is
    # seen wherever it is included.
    calls, members = set(), set()
    for relative, path in source_files(root, FOLDERS):
        code = strip_comments_and_strings(path.read_text(encoding="utf-8"))
        files.append((relative, code))
        variables, functions = document_names(code, set())
        calls |= functions
        if relative.endswith(".h"):
            members |= variables
    if not fields:
        print(f"check-document-fields: no fields found in {', '.join(DECLARING)}",
              file=sys.stderr)
        return 1
    field_names = "|".join(sorted(fields))
    uses, per_field = [], collections.Counter()
    for relative, code in files:
        variables = document_names(code, calls)[0] | members | USUAL_NAMES
        objects = "|".join(sorted(variables))
        call_names = "|".join(sorted(calls)) or "(?!)"
        use = re.compile(rf"(?:\b(?:{objects})|\b(?:{call_names})\s*\((?:[^()]|\([^()]*\))*\)"
                         rf"|\(\s*\*\s*(?:{objects})\s*\))\s*(?:->|\.)\s*({field_names})\b")
        for number, line in enumerate(code.splitlines(), 1):
            for match in use.finditer(line):
                uses.append(f"{relative}:{number}: {match.group(1)}")
                per_field[match.group(1)] += 1
    for site in uses:
        print(site)
    for field, count in sorted(per_field.items(), key=lambda item: (-item[1], item[0])):
        print(f"{field}: {count}")
    if not uses:
        print("check-document-fields: no use of the document's fields outside document/")
        return 0
    if ceiling == 0:
        print(f"check-document-fields: {len(uses)} uses of the document's fields outside "
              "document/, where none may be; give the window a document command or a const "
              "accessor instead", file=sys.stderr)
        return 1
    print(f"check-document-fields: {len(uses)} uses of the document's fields outside "
          f"document/, ceiling {ceiling}")
    if len(uses) <= ceiling:
        if len(uses) < ceiling:
            print(f"check-document-fields: the ceiling can come down to {len(uses)}")
        return 0
    print(f"check-document-fields: more uses than the ceiling of {ceiling}; give the window a "
          "document command or a const accessor instead", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
