#!/usr/bin/env python3
"""Fails when FFmpeg's inputs or decoders are opened, or its packets read or decoded, anywhere
but platform/media/MediaCommon.

MediaCommon holds the one opener of a user's media file (a regular file, the "file"
protocol alone, the demuxers the movie maker reads), the one read of a file's packets
(ReadPacket) and the one decoder of a stream with its packet loop; every other source reads
media through them, so a rule of opening, reading or decoding is kept in one place. The fixtures that make and probe media files for the tests
(platform/media/testing/) are not product code and are not looked at. Comments and strings
are not looked at either.

Usage: check-media-calls.py [SOURCE_DIR]
"""

import re
import sys

from sourcescan import report, root_argument, source_files, strip_comments_and_strings

FOLDERS = ["platform", "image", "document", "shell", "dialogs", "movie", "app", "bench", "fuzz"]
HOME = {"platform/media/MediaCommon.h", "platform/media/MediaCommon.cpp"}
UNCHECKED = ("platform/media/testing/",)
CALLS = [
    "avformat_open_input",
    "avformat_find_stream_info",
    "avcodec_find_decoder",
    "avcodec_find_decoder_by_name",
    "avcodec_parameters_to_context",
    "avcodec_open2",
    "av_read_frame",
    "avcodec_send_packet",
    "avcodec_receive_frame",
]
CALL = re.compile(r"\b(" + "|".join(CALLS) + r")\s*\(")


def main():
    root = root_argument()
    faults = []
    for relative, path in source_files(root, FOLDERS):
        if relative in HOME or relative.startswith(UNCHECKED):
            continue
        code = strip_comments_and_strings(path.read_text(encoding="utf-8"))
        for number, line in enumerate(code.splitlines(), 1):
            for match in CALL.finditer(line):
                faults.append(f"{relative}:{number}: {match.group(1)}; open, read and decode "
                              "through platform/media/MediaCommon")
    return report("check-media-calls", faults,
                  "FFmpeg openings, reads or decoder loops outside MediaCommon")


if __name__ == "__main__":
    sys.exit(main())
