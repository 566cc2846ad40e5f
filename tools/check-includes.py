#!/usr/bin/env python3
"""Fails on an include of FFmpeg's headers outside platform/media.

Which of our headers a floor sees, and that the Qt-free floors see no Qt header, the compiler
holds: each floor compiles through a tree of its own that holds nothing else
(cmake/floors.py). FFmpeg's headers (<libavcodec/...>, <libswscale/...>) lie on the system's
own include path, which every floor has, so their rule stays here: they belong to
platform/media alone. tests/, bench/ and fuzz/ may include them.

Usage: check-includes.py [SOURCE_DIR]   (or --self-test)
"""

import os
import re
import sys
import tempfile

# The folders of the product; tests/, bench/, fuzz/, tools/ and the build folders are not.
PRODUCT = ("platform", "image", "document", "shell", "dialogs", "movie", "app", "res")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
FFMPEG_HEADER = re.compile(r"^lib(av|sw)[a-z]*/|^libpostproc/")
FFMPEG_FLOOR = "platform/media"


def check(root):
    faults = []
    for folder in PRODUCT:
        for here, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                rel = os.path.relpath(os.path.join(here, name), root).replace(os.sep, "/")
                if rel.startswith(FFMPEG_FLOOR + "/"):
                    continue
                with open(os.path.join(here, name), encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if match and FFMPEG_HEADER.match(match.group(2)):
                            faults.append(f"{rel}:{number}: only {FFMPEG_FLOOR}/ includes "
                                          f"FFmpeg's <{match.group(2)}>")
    return faults


def self_test():
    cases = {
        "platform/media/Decoder.h": "#include <libavformat/avformat.h>\n",
        "platform/media/testing/Fixture.cpp": "#include <libavutil/display.h>\n",
        "movie/Codec.cpp": '#include "platform/media/Decoder.h"\n#include <libavcodec/avcodec.h>\n',
        "app/Scale.cpp": "#include <libswscale/swscale.h>\n",
        "platform/qt/Post.cpp": '#include <vector>\n  #  include "libpostproc/postprocess.h"\n',
        "image/Plain.cpp": "#include <QString>\n#include <libjpeg/jpeglib.h>\n",
        "tests/media/T.cpp": "#include <libavcodec/avcodec.h>\n",
        "fuzz/F.cpp": "#include <libavformat/avformat.h>\n",
    }
    expected = {"movie/Codec.cpp:2", "app/Scale.cpp:1", "platform/qt/Post.cpp:2"}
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
        print(f"{len(faults)} include(s) of FFmpeg outside {FFMPEG_FLOOR}/")
        return 1
    print(f"FFmpeg's headers are included in {FFMPEG_FLOOR}/ alone")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
