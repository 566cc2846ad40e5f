#!/usr/bin/env python3
"""Fails when a product source is not laid out as the project's .clang-format says.

Runs `clang-format --dry-run -Werror` (the clang-format that tools/install-deps.sh installs)
over every .h and .cpp file of the product folders, so a line over 100 columns, a stray
indent or an unsorted include block fails the tests rather than a later reformat. With
--planted the given folder is a tree of its own with its .clang-format beside it.

Usage: check-format.py [SOURCE_DIR]
"""

import shutil
import subprocess
import sys

from sourcescan import report, root_argument, source_files

PRODUCT_FOLDERS = ["platform", "image", "document", "shell", "dialogs", "movie", "app", "res"]


def main():
    root = root_argument()
    tool = shutil.which("clang-format")
    if not tool:
        print("check-format: clang-format is missing (tools/install-deps.sh installs it)",
              file=sys.stderr)
        return 1
    paths = [path for _, path in source_files(root, PRODUCT_FOLDERS)]
    faults = []
    # A few hundred files at a time keep the command line short.
    for start in range(0, len(paths), 200):
        batch = [str(p) for p in paths[start:start + 200]]
        done = subprocess.run([tool, "--dry-run", "-Werror", "--style=file"] + batch,
                              capture_output=True, text=True)
        if done.returncode != 0:
            for line in done.stderr.splitlines():
                if ": error:" in line:
                    faults.append(line.replace(str(root) + "/", "", 1))
    return report("check-format", faults, "places not laid out as .clang-format says")


if __name__ == "__main__":
    sys.exit(main())
