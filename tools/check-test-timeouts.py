#!/usr/bin/env python3
"""Fails on a test that CTest would wait for without a limit of its own, or with a limit
shorter than the least one.

Without a TIMEOUT property a hanging test holds up the run for CTest's default 1,500 s;
every test gets one where it is declared (brisca_test_suite, brisca_check). A limit is there
to stop a hang: one short enough to end a case that is merely slow on a busy machine fails
the suite on that machine, so none is shorter than LEAST seconds. Reads what CTest knows of
a build folder's tests (ctest --show-only=json-v1).

Usage: check-test-timeouts.py --least LEAST CTEST BUILD_DIR
       check-test-timeouts.py --least LEAST --planted CMAKE CTEST SOURCE_DIR
                                                       (configures SOURCE_DIR first)
"""

import json
import subprocess
import sys
import tempfile

from sourcescan import report


def tests_without_limits(ctest, build_dir, least):
    listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build_dir, check=True,
                             capture_output=True, text=True).stdout
    faults = []
    for test in json.loads(listing).get("tests", []):
        limits = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
        if not limits or float(limits[0]) <= 0:
            faults.append(f"{test['name']}: no time limit (TIMEOUT)")
        elif float(limits[0]) < least:
            faults.append(f"{test['name']}: a limit of {float(limits[0]):g} s, under the least "
                          f"({least} s), which a busy machine may need")
    return faults


def main(argv):
    if len(argv) < 3 or argv[1] != "--least" or not argv[2].isdigit():
        print(__doc__, file=sys.stderr)
        return 2
    least, argv = int(argv[2]), argv[:1] + argv[3:]
    if len(argv) == 5 and argv[1] == "--planted":
        cmake, ctest, source = argv[2:]
        with tempfile.TemporaryDirectory() as build:
            subprocess.run([cmake, "-S", source, "-B", build], check=True,
                           stdout=subprocess.DEVNULL)
            faults = tests_without_limits(ctest, build, least)
    elif len(argv) == 3:
        faults = tests_without_limits(argv[1], argv[2], least)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return report("check-test-timeouts", faults, "tests without a time limit that holds")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
