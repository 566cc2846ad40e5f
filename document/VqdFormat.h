#pragma once

#include "image/ImageState.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

// The native layered file (.vqd): a version line, the 256-byte canvas header, the flat
// composite of the canvas, then every layer from the head as a text line, its record and
// its planes. These functions know nothing of documents: the document hands over its
// ImageState, head and current layer and save composite, and shows the message a status
// carries through its Prompter.

constexpr int kVqdWriteVersion = 41;

enum class VqdStatus {
    kOk,
    kCannotOpen,  // the file could not be opened or created: no message
    kBadVersion,  // "VQD 형식의 버전이 상이함"
    kBadFile,     // any other check failed: "해당 파일을 열 수 없습니다."
    kWriteFailed, // a write, the close or the rename failed; the old file is untouched
    kBadState,    // the state cannot be written (broken layer order, inconsistent sizes)
};

// The message the document shows for a status; empty for those it shows none for.
std::u16string_view VqdStatusMessage(VqdStatus status);

// ---- Writing (version 41)
// The picture name a file written to path stores: its absolute path, so that it never
// begins with a digit that a reader would take for part of the version line.
std::u16string VqdImageName(std::u16string_view path);
// Writes the file's bytes to a stream the caller opened and closes; imageName is stored as
// the header's picture name. composite: the canvas as RenderSavePicture makes it (width x
// height x 4 bytes, bottom row first), or empty for a flat picture of 0xFF bytes. The state
// is not changed.
VqdStatus WriteVqdStream(FILE* stream, std::u16string_view imageName, const ImageState& state,
                         int headLayer, int currentLayer, std::span<const uint8_t> composite);

// ---- Reading (versions 41, 362 and 36)
// One "%d" of fscanf: white space skipped, a sign, digits; the byte after the last digit is
// left in the stream, since the header follows the version line without a separator.
bool ScanVqdInt(FILE* stream, int& value);

// On success state holds the file's canvas and layers (picture name = path, layers linked
// in file order, inUse set), headLayer and currentLayer the version line's numbers. On any
// failure state, headLayer and currentLayer are left exactly as they were.
VqdStatus ReadVqdFile(std::u16string_view path, ImageState& state, int& headLayer,
                      int& currentLayer);
// The same from a stream the caller opened and closes; path becomes the picture name.
VqdStatus ReadVqdStream(FILE* stream, std::u16string_view path, ImageState& state, int& headLayer,
                        int& currentLayer);

// The checks every stored layer record passes before it is rebuilt (also for the layer lists
// of the history): 24-bit canvas header, coordinates within +-32767, kind 0..4, shadow size
// 0..20, softness 0..255, picture flag 0 or 1, and plane sizes equal to those a rebuild at
// the header's depth gives, so never smaller than the canvas.
bool IsReadableVqdHeader(const ImageState& header);
bool IsReadableLayerRecord(const LayerRecord& record, const ImageState& header);

// ---- The version line and the canvas header alone (thumbnail browser, open preview)
struct VqdPictureInfo {
    bool opened = false;
    int version = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    bool drawable = false;
    int64_t flatOffset = 0; // where the flat picture starts in the stream
};

// Reads the version line and, for versions above 30, the 256-byte header from the stream's
// position; the stream stays open. Nothing beyond the header is read. Width and height are
// 0 unless both lie in 1..32767 with at most 2^28 pixels; drawable when the flat picture
// is 24-bit, fills the canvas and fits in the stream. Unknown versions are read as well,
// since a thumbnail needs nothing but the header.
VqdPictureInfo ReadVqdPictureInfo(FILE* stream);
VqdPictureInfo ReadVqdSize(std::u16string_view path);
