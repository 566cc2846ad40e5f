#!/usr/bin/env python3
"""Fails when a product source reads a header of ours from outside its floor's tree.

Each floor compiles through a tree that holds only what it may see (cmake/floors.py), so a
header of a higher floor is not found however its include is spelled, as long as the path
stays inside the trees. Two spellings leave them: an absolute path (written out or through a
macro), and a path climbing with "../" past the build folder back into the sources. Both
compile, so this check asks the compiler instead of reading the text: it lists what every
product unit of the build really reads (its own compile command with -M) and refuses a file
of the source folder read from outside the build folder, or a floor's tree that the unit's
floor does not see.

Usage: check-floor-reach.py SOURCE_DIR BUILD_DIR
       check-floor-reach.py --self-test SOURCE_DIR BUILD_DIR
                                    plants both escapes and a legal include in one floor and
                                    checks that exactly the escapes are found
"""

import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake"))
import floors  # noqa: E402  (the floors and what each sees are written once, there)

# The folders of the product in the build; tests/, bench/ and fuzz/ read the sources freely.
PRODUCT = {f.split("/")[0] for f in floors.SEES}


def product_units(build):
    """[(floor, arguments, folder, file)] for each unit the build compiles through a floor's
    tree: its library's own sources, its batches and the floors' header units."""
    floors_dir = os.path.join(build, "floors")
    trees = {floors.tree_name(f): f for f in floors.SEES}
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as listing:
        entries = json.load(listing)
    units = []
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        floor = None
        if path.startswith(floors_dir + os.sep):
            parts = os.path.relpath(path, floors_dir).split(os.sep)
            if parts[0] == "headers":
                floor = trees.get(os.path.splitext(parts[1])[0])
            else:
                floor = trees.get(parts[0])
        elif os.path.relpath(path, build).split(os.sep)[0] in PRODUCT:
            # A batch of a floor's sources; its floor is the one whose tree its include
            # folders start with.
            for argument in arguments:
                if argument.startswith("-I" + floors_dir + os.sep):
                    floor = trees.get(os.path.relpath(argument[2:], floors_dir).split(os.sep)[0])
                    break
        if floor is not None:
            units.append((floor, arguments, entry["directory"], path))
    return units


def listing_command(arguments, source_file):
    """A compile command turned into one that lists the files its unit reads."""
    kept, skip = [], False
    for argument in arguments:
        if skip:
            skip = False
        elif argument in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
        elif argument in ("-c", "-MD", "-MMD"):
            pass
        else:
            kept.append(argument)
    if kept and os.path.basename(kept[0]) == "ccache":
        kept = kept[1:]
    if source_file is None:
        kept = [a for a in kept if not a.endswith(floors.SOURCE_SUFFIXES + (".cxx",))]
        return kept + ["-M", "-w", "-x", "c++", "-"]
    return kept + ["-M", "-w"]


def read_files(arguments, folder, text=None):
    """The files a unit reads, as the compiler opened them, or None when it does not
    preprocess."""
    run = subprocess.run(arguments, cwd=folder, input=text, capture_output=True, text=True)
    if run.returncode != 0:
        return None
    rule = run.stdout.replace("\\\n", " ")
    files = rule.split(":", 1)[1].split() if ":" in rule else []
    return [os.path.normpath(os.path.join(folder, f)) for f in files]


def faults_of(floor, files, source, build):
    floors_dir = os.path.join(build, "floors")
    seen_trees = {floors.tree_name(f) for f in floors.SEES[floor]}
    faults = []
    for path in files:
        if path.startswith(floors_dir + os.sep):
            tree = os.path.relpath(path, floors_dir).split(os.sep)[0]
            if tree != "headers" and tree not in seen_trees:
                faults.append(f"{os.path.relpath(path, floors_dir)}: the tree of a floor "
                              f"{floor}/ does not see")
        elif path.startswith(build + os.sep):
            continue  # what the build writes: batches, Qt's generated sources
        elif path.startswith(source + os.sep):
            faults.append(f"{os.path.relpath(path, source)}: read from the sources, outside "
                          f"the floors' trees")
    return faults


def check(source, build):
    units = product_units(build)

    def run(unit):
        floor, arguments, folder, path = unit
        files = read_files(listing_command(arguments, path), folder)
        if files is None:
            return [f"{path}: does not preprocess with its own command"]
        # The unit itself, and the sources a batch includes, are named by their links.
        return [f"{os.path.relpath(path, build)} reads {fault}"
                for fault in faults_of(floor, files[1:], source, build)]

    faults = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for found in pool.map(run, units):
            faults.extend(found)
    if not units:
        faults.append(f"{build}: no product unit compiles through a floor's tree")
    return faults, len(units)


def self_test(source, build):
    units = product_units(build)
    unit = next((u for u in units if u[0] == "image" and not u[3].endswith(".cxx")), None)
    if unit is None:
        print("self-test: no unit of image/ in the build")
        return 1
    floor, arguments, _, _ = unit
    folder = os.path.join(build, "floors", floors.tree_name(floor), floor)
    upper = os.path.join(source, "document", "FileTypes.h")
    climb = os.path.relpath(upper, folder)
    cases = [
        ('#include "platform/ByteOrder.h"\n', False, "a legal include"),
        (f'#define PLANTED "{upper}"\n#include PLANTED\n', True, "an absolute path by macro"),
        (f'#include "{climb}"\n', True, "a climb out of the build folder"),
    ]
    failures = []
    for text, escapes, what in cases:
        files = read_files(listing_command(arguments, None), folder, text)
        if files is None:
            failures.append(f"{what} does not preprocess")
        elif bool(faults_of(floor, files, source, build)) != escapes:
            failures.append(f"{what}: " + ("not found" if escapes else "refused"))
    for failure in failures:
        print("self-test:", failure)
    if failures:
        return 1
    print("self-test passed: both ways out of the floors' trees are found")
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "--self-test":
        return self_test(os.path.realpath(argv[2]), os.path.realpath(argv[3]))
    if len(argv) == 3:
        faults, count = check(os.path.realpath(argv[1]), os.path.realpath(argv[2]))
        for fault in faults:
            print(fault)
        if faults:
            print(f"{len(faults)} read(s) from outside the floors' trees")
            return 1
        print(f"the {count} product units read only their floors' trees")
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
