#!/usr/bin/env python3
"""Fails when a stdio stream is closed by hand anywhere but platform/Files.cpp.

FileStream (platform/Files.h) owns an open FILE* and closes it when dropped, and its Close
says whether a written stream's last bytes reached the file; SafeFileWriter builds on it.
Reported elsewhere: fclose named at all (a call, its address, a deleter made of it, a using
declaration of it, however it is spelled: std::, an alias, a macro), and fcloseall, which
closes every stream of the process. The product folders, tests/, bench/ and fuzz/ are
checked; tests/tools/ holds planted faults for the check's own tests.

Usage: check-file-closes.py SOURCE_DIR [BUILD_DIR]   (BUILD_DIR/compile_commands.json)
       check-file-closes.py --planted TREE
"""

import sys

import astscan

FOLDERS = ("platform", "image", "document", "shell", "dialogs", "movie", "app", "tests",
           "bench", "fuzz")
HOME = "platform/Files.cpp"
# Bound name -> the function it names.
CLOSES = {"fclose": "fclose", "fcloseall": "fcloseall", "_fcloseall": "_fcloseall"}


def matchers():
    for bound, name in CLOSES.items():
        yield from astscan.uses_of_function(bound, name)


def message(bound, relative):
    return f"{bound.lstrip('_')}; let a FileStream (platform/Files.h) own and close the stream"


RULE = astscan.Rule(
    tool="check-file-closes", summary=f"streams closed by hand outside {HOME}",
    folders=FOLDERS, skipped=(HOME, "tests/tools/"), matchers=tuple(matchers()),
    message=message, names=tuple(CLOSES.values()))

if __name__ == "__main__":
    sys.exit(astscan.main([RULE]))
