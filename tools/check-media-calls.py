#!/usr/bin/env python3
"""Fails when FFmpeg's inputs or decoders are opened, or its packets read or decoded, anywhere
but platform/media/MediaCommon.

MediaCommon holds the one opener of a user's media file (a regular file, the "file"
protocol alone, the demuxers the movie maker reads), the one read of a file's packets
(ReadPacket) and the one decoder of a stream with its packet loop; every other source reads
media through them, so a rule of opening, reading or decoding is kept in one place. A call,
an address taken or a using declaration counts, however it is spelled (qualified, through a
macro). The fixtures that make and probe media files for the tests (platform/media/testing/)
are not product code and are not looked at.

Usage: check-media-calls.py SOURCE_DIR [BUILD_DIR]   (BUILD_DIR/compile_commands.json)
       check-media-calls.py --planted TREE
"""

import sys

import astscan

FOLDERS = ("platform", "image", "document", "shell", "dialogs", "movie", "app", "bench", "fuzz")
HOME = ("platform/media/MediaCommon.h", "platform/media/MediaCommon.cpp")
UNCHECKED = ("platform/media/testing/",)
CALLS = (
    "avformat_open_input",
    "avformat_find_stream_info",
    "avcodec_find_decoder",
    "avcodec_find_decoder_by_name",
    "avcodec_parameters_to_context",
    "avcodec_open2",
    "av_read_frame",
    "avcodec_send_packet",
    "avcodec_receive_frame",
)


def matchers():
    for name in CALLS:
        yield from astscan.uses_of_function(name, name)


def message(bound, relative):
    return f"{bound}; open, read and decode through platform/media/MediaCommon"


RULE = astscan.Rule(
    tool="check-media-calls",
    summary="FFmpeg openings, reads or decoder loops outside MediaCommon",
    folders=FOLDERS, skipped=HOME + UNCHECKED, matchers=tuple(matchers()), message=message,
    names=CALLS)

if __name__ == "__main__":
    sys.exit(astscan.main([RULE]))
