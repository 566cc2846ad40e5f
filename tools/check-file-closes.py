#!/usr/bin/env python3
"""Fails when a stdio stream is closed by hand anywhere but platform/Files.cpp.

FileStream (platform/Files.h) owns an open FILE* and closes it when dropped, and its Close
says whether a written stream's last bytes reached the file; SafeFileWriter builds on it.
Reported elsewhere: fclose named at all (a call, or a deleter made of it), and fcloseall,
which closes every stream of the process. Comments and strings are not looked at. The
product folders, tests/, bench/ and fuzz/ are checked; tests/tools/ holds planted faults
for the check's own test.

Usage: check-file-closes.py [SOURCE_DIR]
"""

import re
import sys

from sourcescan import report, root_argument, source_files, strip_comments_and_strings

FOLDERS = ["platform", "image", "document", "shell", "dialogs", "movie", "app", "tests", "bench",
           "fuzz"]
HOME = "platform/Files.cpp"
SKIPPED = (HOME, "tests/tools/")
CLOSE = re.compile(r"\b_?(fclose|fcloseall)\b")


def main():
    faults = []
    for relative, path in source_files(root_argument(), FOLDERS, skipped=SKIPPED):
        code = strip_comments_and_strings(path.read_text(encoding="utf-8"))
        for number, line in enumerate(code.splitlines(), 1):
            for match in CLOSE.finditer(line):
                faults.append(f"{relative}:{number}: {match.group(1)}; let a FileStream "
                              "(platform/Files.h) own and close the stream")
    return report("check-file-closes", faults, f"streams closed by hand outside {HOME}")


if __name__ == "__main__":
    sys.exit(main())
