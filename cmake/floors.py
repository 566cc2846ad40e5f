#!/usr/bin/env python3
"""The house's floors, and for each an include folder that holds only what it may see.

The floors, from the bottom: platform (its Qt part platform/qt and its media part
platform/media beside each other, neither seeing the other), image, document, shell
(Qt-free), shell/qt, dialogs, movie, app. Each sees its own and the lower floors' headers,
except that only the movie floor (and app above it) sees platform/media; res/ holds tables
every floor may read, and sees only itself. A few headers stay with their own floor and the
floors named for them (the main window's class with the frame and the program's entry, the
whole of what the frame plays with the floors up to the frame's): the floors above see them
nowhere.

For each floor the build keeps <build>/floors/<floor>/, a tree of real folders whose files
are links to the sources of the folders that floor sees, and nothing else. A floor's library
compiles its own sources through that tree, with it and the trees the lower floors lend
(their own less the headers they keep, under FLOORS_DIR/lent/ where that differs) as its
only include folders of ours, so an include that runs up a floor finds no file however it is
spelled: quoted or in angle brackets, through a macro, or as a path climbing with "../" (the
folders being real, ".." leads to the tree's own folders, never back into the sources). One
generated unit per floor includes each of its headers, so a header that only higher floors
include is held too. A path that leaves the trees altogether (the sources' absolute path, or
another floor's tree beside them in the build) still finds its file: the self-test holds
those to the same sight by the compiler's record of the files each object of a floor read.

Usage: floors.py SOURCE_DIR FLOORS_DIR      makes or brings up to date the trees, the
                                            headers' units and FLOORS_DIR/floors.cmake
       floors.py --self-test SOURCE_DIR BUILD_DIR
                                            compiles planted includes with each floor's
                                            own command out of BUILD_DIR's
                                            compile_commands.json, and checks what the
                                            objects of the last (Ninja) build read
"""

import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

# Floor -> the folders whose headers it may include, its own among them.
SEES = {
    "platform": {"platform"},
    "platform/qt": {"platform", "platform/qt"},
    "platform/media": {"platform", "platform/media"},
    "image": {"platform", "image"},
    "document": {"platform", "image", "document"},
    "shell": {"platform", "image", "document", "shell"},
}
SEES["shell/qt"] = SEES["shell"] | {"platform/qt", "shell/qt"}
SEES["dialogs"] = SEES["shell/qt"] | {"dialogs"}
SEES["movie"] = SEES["dialogs"] | {"platform/media", "movie"}
SEES["app"] = SEES["movie"] | {"app"}
for seen in SEES.values():
    seen.add("res")
SEES["res"] = {"res"}
# Header -> the floors that see it besides the floors below its own, which see nothing of
# that floor anyway. The main window's class is the frame's own and the program's entry's,
# which makes it; the windows above the frame take the roles it lends (shell/qt/FrameParts.h).
# So is the whole of what the frame plays (FrameServices): the windows above it hold only
# the roles they use.
KEPT = {"shell/qt/MainFrame.h": {"shell/qt", "app"},
        "document/FrameServices.h": {"document", "shell", "shell/qt", "app"}}
# The floors from the bottom up, res/ (which every floor sees) first.
BOTTOM_UP = ["res", "platform", "platform/qt", "platform/media", "image", "document", "shell",
             "shell/qt", "dialogs", "movie", "app"]

# The floors that hold Qt's headers; the others are built without them.
QT_FLOORS = {"platform/qt", "shell/qt", "dialogs", "movie", "app"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def tree_name(floor):
    return floor.replace("/", "-")


def floor_of(relative):
    """The floor of a folder or file relative to the source folder, or None."""
    parts = relative.replace(os.sep, "/").split("/")
    for length in (2, 1):
        if "/".join(parts[:length]) in SEES:
            return "/".join(parts[:length])
    return None


def lent_tree_name(floor):
    return "lent/" + tree_name(floor)


def seen_files(source, floor):
    """The source files floor sees, relative to the source folder."""
    return [f for folder in sorted(SEES[floor]) for f in files_of(source, folder)
            if floor in KEPT.get(f, {floor})]


def files_of(source, folder):
    """The source files of one floor's folder, relative to the source folder, without the
    folders of the floors inside it (platform/ without platform/qt/)."""
    found = []
    for here, subfolders, files in os.walk(os.path.join(source, folder)):
        relative = os.path.relpath(here, source).replace(os.sep, "/")
        subfolders[:] = sorted(d for d in subfolders if f"{relative}/{d}" not in SEES)
        found.extend(f"{relative}/{name}" for name in sorted(files)
                     if name.endswith(SOURCE_SUFFIXES))
    return found


def write_if_changed(path, text):
    """Leaves a file as it is when it already says this, so nothing rebuilds needlessly."""
    try:
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def make_tree(source, tree, files):
    """Makes tree hold a link to each of files and nothing else, touching what is right."""
    wanted = {os.path.join(tree, f): os.path.join(source, f) for f in files}
    folders = {tree} | {os.path.dirname(path) for path in wanted}
    for path in list(folders):
        while path != tree:
            path = os.path.dirname(path)
            folders.add(path)
    # From the leaves up, so that a folder no longer wanted is empty when it comes.
    for here, subfolders, names in os.walk(tree, topdown=False):
        for name in names + subfolders:
            path = os.path.join(here, name)
            if os.path.islink(path):
                if wanted.get(path) != os.readlink(path):
                    os.unlink(path)
            elif not os.path.isdir(path):
                os.unlink(path)
            elif path not in folders:
                os.rmdir(path)
    for path in sorted(folders):
        if os.path.islink(path):
            os.unlink(path)
        os.makedirs(path, exist_ok=True)
    for path, target in wanted.items():
        if not os.path.islink(path):
            os.symlink(target, path)


def make(source, floors_dir):
    source = os.path.abspath(source)
    floors_dir = os.path.abspath(floors_dir)
    os.makedirs(os.path.join(floors_dir, "headers"), exist_ok=True)
    lent = {}
    for floor in sorted(SEES):
        files = seen_files(source, floor)
        make_tree(source, os.path.join(floors_dir, tree_name(floor)), files)
        # What the floors above find of this one's tree: all but the headers it keeps.
        lent_files = [f for f in files if f not in KEPT]
        if not any(floor in SEES[above] for above in SEES if above != floor):
            lent_files = files  # no floor above to lend to
        lent[floor] = tree_name(floor) if lent_files == files else lent_tree_name(floor)
        lent_tree = os.path.join(floors_dir, lent_tree_name(floor))
        if lent_files != files:
            make_tree(source, lent_tree, lent_files)
        elif os.path.isdir(lent_tree):
            shutil.rmtree(lent_tree)  # it keeps nothing now: it lends its own tree
        headers = [f for f in files_of(source, floor) if f.endswith((".h", ".hpp"))]
        write_if_changed(os.path.join(floors_dir, "headers", tree_name(floor) + ".cpp"),
                         "".join(f'#include "{h}"\n' for h in headers))
    listing = ["# Written by cmake/floors.py: the floors and their include folders.\n",
               f'set(BRISCA_FLOORS "{";".join(sorted(SEES))}")\n']
    for floor in sorted(SEES):
        listing.append(f'set(BRISCA_FLOOR_TREE_{tree_name(floor)} '
                       f'"{floors_dir}/{tree_name(floor)}")\n')
        listing.append(f'set(BRISCA_FLOOR_LENT_{tree_name(floor)} '
                       f'"{floors_dir}/{lent[floor]}")\n')
    write_if_changed(os.path.join(floors_dir, "floors.cmake"), "".join(listing))
    return 0


# ---- The self-test: planted includes compiled as each floor's own sources are.

def floor_commands(source, build):
    """{floor: (arguments, folder)}: one compile command per floor out of the build's
    compile_commands.json and the folder of its tree where that floor's sources lie, and the
    faults of product sources compiled from anywhere but their own floor's tree."""
    floors_dir = os.path.join(build, "floors")
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as listing:
        entries = json.load(listing)
    trees = {os.path.join(floors_dir, tree_name(f)) + os.sep: f for f in SEES}
    units = {os.path.join(floors_dir, "headers", tree_name(f) + ".cpp"): f for f in SEES}
    commands, faults = {}, []
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        if path in units:
            floor = units[path]
            folder = os.path.join(floors_dir, tree_name(floor), floor)
            commands.setdefault(floor, (arguments, folder))
            continue
        # A batch compiles the files it includes by their paths, as if each were compiled alone.
        listed = [path]
        if os.path.basename(os.path.dirname(path)) == "Unity":
            with open(path, encoding="utf-8") as batch:
                listed = re.findall(r'^#include "([^"]+)"', batch.read(), re.M)
        for path in listed:
            real = os.path.realpath(path)
            if not real.startswith(source + os.sep) or real.startswith(build + os.sep):
                continue
            relative = real[len(source) + 1:]
            floor = floor_of(relative)
            if floor is None:
                continue
            tree = next((t for t in trees if path.startswith(t)), None)
            # The table of res/ compiled into the shell's library is the one source of a
            # floor built in a higher one's tree.
            if tree is None or trees[tree] != floor and (floor, trees[tree]) != ("res", "shell"):
                faults.append(f"{relative} is compiled from {os.path.dirname(path)}, not from "
                              f"the tree of {floor}/")
            elif trees[tree] == floor:
                commands.setdefault(floor, (arguments, os.path.join(tree, floor)))
    return commands, faults


def syntax_command(arguments):
    """A compile command turned into a syntax check of the text on its standard input."""
    kept, skip = [], False
    for argument in arguments:
        if skip:
            skip = False
        elif argument in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
        elif argument in ("-c", "-MD", "-MMD") or argument.endswith(SOURCE_SUFFIXES + (".cxx",)):
            pass
        else:
            kept.append(argument)
    if kept and os.path.basename(kept[0]) == "ccache":
        kept = kept[1:]
    return kept + ["-fsyntax-only", "-w", "-x", "c++", "-"]


def compiles(arguments, folder, text):
    run = subprocess.run(arguments, cwd=folder, input=text, capture_output=True, text=True)
    return run.returncode == 0


def a_file(source, folder):
    """The smallest header of a folder (app/ has none: its source), relative to the source
    folder: the quickest to compile."""
    files = [f for f in files_of(source, folder) if f not in KEPT]
    headers = [f for f in files if f.endswith(".h")] or files
    return min(headers, key=lambda f: (os.path.getsize(os.path.join(source, f)), f))


def planted_cases(source, floor):
    """(text, whether it compiles, what) for one floor, as if written in one of its sources:
    a legal include of each folder it sees; and of each folder it does not see, an include
    plain and climbing with "../", with every other spelling for the nearest of them; and of
    each header kept from it, every spelling."""
    legal = [a_file(source, seen) for seen in sorted(SEES[floor]) if seen != "app"]
    legal += [h for h, seers in sorted(KEPT.items()) if floor in seers]
    cases = [("".join(f'#include "{h}"\n' for h in legal), True, "its legal includes")]
    unseen = [a_file(source, f) for f in BOTTOM_UP if f not in SEES[floor]]
    unseen.append("tests/support/TestSupport.h")
    for number, target in enumerate(unseen):
        climb = os.path.relpath(target, floor).replace(os.sep, "/")
        spellings = [f'#include "{target}"\n', f'#include "{climb}"\n',
                     f'#include "{floor}/{climb}"\n']
        if not number:
            spellings += [f"#include <{target}>\n",
                          f'#define PLANTED "{target}"\n#include PLANTED\n',
                          f"#define PLANTED <{target}>\n#include PLANTED\n"]
            cases.append((f'#if __has_include("{target}")\n#error\n#endif\n', True,
                          f"__has_include of {target} is false"))
        cases.extend((text, False, text.strip().replace("\n", " ")) for text in spellings)
    for kept, seers in sorted(KEPT.items()):
        if floor in seers or floor_of(kept) not in SEES[floor]:
            continue
        # The rest of the floor it is kept in stays in sight.
        others = [f for f in files_of(source, floor_of(kept))
                  if f.endswith(".h") and f not in KEPT]
        cases.append(("".join(f'#include "{h}"\n' for h in others), True,
                      f"every header of {floor_of(kept)}/ but those kept from it"))
        climb = os.path.relpath(kept, floor).replace(os.sep, "/")
        spellings = [f'#include "{kept}"\n', f"#include <{kept}>\n", f'#include "{climb}"\n',
                     f'#include "{floor}/{climb}"\n',
                     f'#define PLANTED "{kept}"\n#include PLANTED\n',
                     f"#define PLANTED <{kept}>\n#include PLANTED\n"]
        cases.append((f'#if __has_include("{kept}")\n#error\n#endif\n', True,
                      f"__has_include of {kept} is false"))
        cases.extend((text, False, text.strip().replace("\n", " ")) for text in spellings)
    if floor not in QT_FLOORS:
        cases.append(("#include <QString>\n", False, "#include <QString>"))
    return cases


# ---- What the units read. A path that leaves the trees (into another floor's tree beside
# them in the build, or to the sources by their absolute path) finds its file, which no
# include folder can prevent; the compiler's own record of the files each unit of a floor
# read is held to that floor's sight instead.

def read_faults(source, build, floor, paths, what):
    """The faults among the files a unit of floor read (paths relative to build or absolute):
    a source of a floor it does not see, a header kept from it, or a file of ours that belongs
    to no floor (tests/, bench/, ...)."""
    faults = []
    for path in paths:
        real = os.path.realpath(os.path.join(build, path))
        if not real.startswith(source + os.sep) or real.startswith(build + os.sep):
            continue
        relative = real[len(source) + 1:]
        owner = floor_of(relative)
        if owner is None or owner not in SEES[floor] or floor not in KEPT.get(relative, {floor}):
            faults.append(f"{floor}/: {what} reads {relative}")
    return faults


def built_reads(build):
    """{floor: [(object, [files it read])]} for the product's objects, out of the records
    Ninja keeps of the last build (an object not built yet has none), or None without them."""
    if not os.path.exists(os.path.join(build, "build.ninja")):
        return None
    ninja = "ninja"
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        found = re.search(r"^CMAKE_MAKE_PROGRAM:\w+=(.+)$", cache.read(), re.M)
        ninja = found.group(1) if found else ninja
    listing = subprocess.run([ninja, "-C", build, "-t", "deps"], capture_output=True,
                             text=True, check=True).stdout
    reads, paths = {}, None
    for line in listing.splitlines():
        if line.startswith("    "):
            paths.append(line.strip())
        elif line.strip():
            built = line.split(": #deps")[0]
            # An object lies under the build folder of the source folder whose target it is.
            folder, _, _ = built.partition("/CMakeFiles/")
            floor = floor_of(folder) if "/CMakeFiles/" in built else None
            paths = []
            if floor is not None:
                reads.setdefault(floor, []).append((built, paths))
    return reads


def preprocessed_reads(arguments, folder, text):
    """The files that compiling text as arguments say reads, or None if it does not compile.
    A header not found counts as read by its name: a kept header reached by a path out of
    the trees includes others kept from the floor, which it does not find there."""
    arguments = ([a for a in arguments if a != "-fsyntax-only"][:-3] +
                 ["-M", "-MG", "-x", "c++", "-"])
    run = subprocess.run(arguments, cwd=folder, input=text, capture_output=True, text=True)
    if run.returncode:
        return None
    return run.stdout.replace("\\\n", " ").split()[1:]


def escapes(source, floor):
    """Includes that leave the trees for a file that floor may not read and find it: by its
    absolute path, and through the tree of the file's own floor beside floor's tree."""
    targets = [a_file(source, f) for f in BOTTOM_UP if f not in SEES[floor]][:1]
    targets += [k for k, seers in sorted(KEPT.items())
                if floor not in seers and floor_of(k) in SEES[floor]]
    texts = []
    for target in targets:
        texts.append(f'#include "{os.path.join(source, target)}"\n')
        texts.append(f'#include "../{tree_name(floor_of(target))}/{target}"\n')
    return texts


def self_test(source, build):
    source, build = os.path.realpath(source), os.path.realpath(build)
    commands, faults = floor_commands(source, build)
    runs = []
    for floor in sorted(SEES):
        if floor not in commands:
            faults.append(f"{floor}/: no source compiles through its tree")
            continue
        arguments, folder = commands[floor]
        runs.extend((floor, syntax_command(arguments), folder, case)
                    for case in planted_cases(source, floor))

    def run(planted):
        floor, arguments, folder, (text, expected, what) = planted
        if compiles(arguments, folder, text) == expected:
            return None
        return f"{floor}/: {what}: " + ("compiles" if not expected else "fails")

    reads = built_reads(build)
    if reads is None:
        print("note: not a Ninja build, so what its objects read is not checked")
    for floor, objects in sorted((reads or {}).items()):
        for built, paths in objects:
            faults.extend(read_faults(source, build, floor, paths, built))
    escaping = []
    for floor in sorted(commands):
        arguments, folder = commands[floor]
        legal = planted_cases(source, floor)[0][0]
        escaping.extend((floor, syntax_command(arguments), folder, text, expected)
                        for text, expected in [(legal, False)] +
                        [(text, True) for text in escapes(source, floor)])

    def read(planted):
        floor, arguments, folder, text, expected = planted
        paths = preprocessed_reads(arguments, folder, text)
        what = text.strip().replace("\n", " ")
        if paths is None:
            return f"{floor}/: {what}: does not preprocess"
        if bool(read_faults(source, build, floor, paths, "")) != expected:
            return f"{floor}/: {what}: its reads " + ("pass" if expected else "fail")
        return None

    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        faults.extend(fault for fault in pool.map(run, runs) if fault)
        faults.extend(fault for fault in pool.map(read, escaping) if fault)
    for fault in faults:
        print(fault)
    if faults:
        print(f"self-test: {len(faults)} fault(s)")
        return 1
    print(f"self-test passed: the {len(commands)} floors see only what they may")
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "--self-test":
        return self_test(argv[2], argv[3])
    if len(argv) == 3:
        return make(argv[1], argv[2])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
