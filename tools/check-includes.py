#!/usr/bin/env python3
"""Fails on an include that runs up a floor of the house.

The floors, from the bottom: platform (its Qt part platform/qt and its media part
platform/media beside each other, neither seeing the other), image, document, shell
(Qt-free), shell/qt, dialogs, movie, app. Each sees its own and the lower floors' headers,
except that only the movie floor (and app above it) sees platform/media; res/ holds tables
every floor may read. The Qt-free floors include no Qt header either, and FFmpeg's headers
(<libavcodec/...>, <libswscale/...>) belong to platform/media alone. One of our own headers
written in angle brackets (<document/VemoDoc.h>) is checked like a quoted one.
tests/, bench/ and fuzz/ may see everything.

Usage: check-includes.py [SOURCE_DIR]   (or --self-test)
"""

import os
import re
import sys
import tempfile

# Floor name -> the floors whose headers it may include, its own among them.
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
for floor in SEES.values():
    floor.add("res")
SEES["res"] = {"res"}

# Folders that belong to no floor and may include anything.
UNCHECKED = ("tests", "bench", "fuzz", "tools", "build", "cmake", ".git", ".ci")
QT_FREE = {"platform", "platform/media", "image", "document", "shell", "res"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^Q[A-Za-z]+(/|$)|^Qt[A-Za-z]*/")
FFMPEG_HEADER = re.compile(r"^lib(av|sw)[a-z]*/|^libpostproc/")
FFMPEG_FLOOR = "platform/media"


def floor_of(path):
    """The floor of a path relative to the source folder, or None for none."""
    parts = path.replace(os.sep, "/").split("/")
    if len(parts) < 2:
        return None
    if parts[0] in ("platform", "shell") and len(parts) > 2 and f"{parts[0]}/{parts[1]}" in SEES:
        return f"{parts[0]}/{parts[1]}"
    return parts[0] if parts[0] in SEES else None


def check(root):
    faults = []
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        if rel_folder.split(os.sep)[0] in UNCHECKED or rel_folder.split(os.sep)[0].startswith("build"):
            dirs[:] = []
            continue
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            rel = os.path.normpath(os.path.join(rel_folder, name))
            floor = floor_of(rel)
            if floor is None:
                continue
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    kind, target = match.groups()
                    ours = floor_of(os.path.normpath(target)) is not None or \
                        target.split("/")[0] in ("tests", "bench", "fuzz")
                    if kind == "<" and not ours:
                        if floor in QT_FREE and QT_HEADER.match(target):
                            faults.append(f"{rel}:{number}: {floor}/ is Qt-free but includes <{target}>")
                        if floor != FFMPEG_FLOOR and FFMPEG_HEADER.match(target):
                            faults.append(f"{rel}:{number}: only {FFMPEG_FLOOR}/ includes FFmpeg's <{target}>")
                        continue
                    # A quoted include names a file beside the includer or below the root; an
                    # angle-bracketed one of ours, below the root.
                    beside = os.path.normpath(os.path.join(os.path.dirname(rel), target))
                    if kind == '"' and os.path.exists(os.path.join(root, beside)):
                        resolved = beside
                    else:
                        resolved = os.path.normpath(target)
                    to = floor_of(resolved)
                    if to is None:
                        if resolved.split(os.sep)[0] in UNCHECKED:
                            faults.append(f"{rel}:{number}: {floor}/ includes \"{target}\" from {resolved.split(os.sep)[0]}/")
                        continue
                    if to not in SEES[floor]:
                        faults.append(f"{rel}:{number}: {floor}/ may not include \"{target}\" ({to}/)")
    return faults


def self_test():
    cases = {
        "image/Good.h": '#include "platform/Colour.h"\n#include <vector>\n',
        "image/Up.h": '#include "document/VemoDoc.h"\n',
        "document/Qt.cpp": "#include <QString>\n",
        "platform/qt/Side.cpp": '#include "platform/media/Decoder.h"\n',
        "platform/media/Decoder.h": "#include <libavformat/avformat.h>\n",
        "image/Angle.h": "#include <platform/Colour.h>\n#include <document/VemoDoc.h>\n",
        "dialogs/Media.cpp": '#include "platform/media/Decoder.h"\n',
        "shell/qt/Media.cpp": "#include <platform/media/Decoder.h>\n",
        "movie/Codec.cpp": '#include "platform/media/Decoder.h"\n#include <libavcodec/avcodec.h>\n',
        "app/Scale.cpp": "#include <libswscale/swscale.h>\n",
        "shell/qt/Down.cpp": '#include "shell/Rules.h"\n#include "res/CommandIds.h"\n#include <QWidget>\n',
        "shell/Rules.h": "",
        "shell/qt/UpOne.cpp": '#include "dialogs/Box.h"\n',
        "dialogs/Box.h": '#include "shell/qt/Down.h"\n',
        "movie/Maker.cpp": '#include "dialogs/Box.h"\n#include "app/Main.h"\n',
        "app/main.cpp": '#include "movie/Maker.h"\n#include "dialogs/Box.h"\n',
        "dialogs/Test.cpp": '#include "tests/support/Fakes.h"\n',
        "tests/x/T.cpp": '#include "app/Main.h"\n',
    }
    expected = {
        "image/Up.h:1", "document/Qt.cpp:1", "platform/qt/Side.cpp:1", "shell/qt/UpOne.cpp:1",
        "movie/Maker.cpp:2", "dialogs/Test.cpp:1", "image/Angle.h:2", "dialogs/Media.cpp:1",
        "shell/qt/Media.cpp:1", "movie/Codec.cpp:2", "app/Scale.cpp:1",
    }
    with tempfile.TemporaryDirectory() as root:
        for path, text in cases.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        found = {fault.split(": ")[0] for fault in check(root)}
    if found != expected:
        print("self-test: expected faults at", sorted(expected), "found", sorted(found))
        return 1
    print("self-test passed")
    return 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) run up a floor; see the floors in tools/check-includes.py")
        return 1
    print("every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
