#!/usr/bin/env python3
"""Fails on a test that checks the machine rather than the program.

What the kernel backs with pages (/proc/self/pagemap, smaps, the resident size, mincore) and
how long the machine took are not the program's behaviour: such a case passes on one machine
and fails on another, busy or idle, whatever the program does. So in tests/:
- no read of the page tables or of the resident size: a test asks the program's own account
  (the plane pool's counts); memory figures are for bench/;
- no wait with a time of its own (QTest::qWaitFor, QTRY_..., an elapsed() compared with a
  number): a test waits through WaitUntil (tests/support/EventWaits.h), whose one limit
  stops a hang and nothing else; speed is for bench/.
tests/support/MemoryLimit.h reads the address space a limit is set from (statm), and
EventWaits.h holds the one wait; comments are not looked at.

Usage: check-test-readings.py [SOURCE_DIR]
"""

import re
import sys

from sourcescan import report, root_argument, scan, source_files

ALLOWED = {
    "tests/support/MemoryLimit.h": "the address space an RLIMIT_AS is set from, and bench/'s RSS",
    "tests/support/EventWaits.h": "the one wait, with the one limit that stops a hang",
}

PAGE_FILES = re.compile(r"/proc/(?:self|\d+|thread-self)/(pagemap|smaps(?:_rollup)?|statm|status)")
PAGE_CALLS = re.compile(r"\b(mincore|getrusage|ResidentBytes|MemoryHeldNow)\s*\(|\b(ru_maxrss|VmRSS)\b")
TIMED_WAITS = re.compile(r"\b(QTest::qWaitFor|QTRY_\w+)\s*\(|\b(elapsed|nsecsElapsed)\s*\(\s*\)\s*[<>]=?\s*\d")


def faults_in(relative, text):
    code, literals = scan(text)
    for number, line in enumerate(code.splitlines(), 1):
        for match in PAGE_CALLS.finditer(line):
            yield f"{relative}:{number}: {match.group(1) or match.group(2)} reads what the kernel holds; ask the program's own account"
        for match in TIMED_WAITS.finditer(line):
            yield f"{relative}:{number}: {match.group(1) or match.group(2)} holds the case to a time of its own; wait with WaitUntil, time in bench/"
    for number, literal in literals:
        match = PAGE_FILES.search(literal)
        if match:
            yield f"{relative}:{number}: {match.group(1)} reads what the kernel holds; ask the program's own account"


def main():
    root = root_argument()
    faults = []
    for relative, path in source_files(root, ["tests"], skipped=["tests/tools/"]):
        if relative in ALLOWED:
            continue
        faults.extend(faults_in(relative, path.read_text(encoding="utf-8")))
    faults.sort(key=lambda f: (f.split(":")[0], int(f.split(":")[1])))
    return report("check-test-readings", faults, "tests that read the machine, not the program")


if __name__ == "__main__":
    sys.exit(main())
