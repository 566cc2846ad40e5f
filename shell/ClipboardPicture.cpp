/*
 * Reads a picture's stored size from a raw header block, checking the block's length before any
 * field is loaded from it.
 */
#include "shell/ClipboardPicture.h"

#include "platform/DibTypes.h"

namespace {
constexpr size_t kInfoHeaderBytes = 40;
}

std::optional<DibPictureSize> ReadDibPictureSize(const uint8_t* block, size_t size) {
    if (!block || size < kInfoHeaderBytes) return std::nullopt;
    const BitmapInfoHeader head = BitmapInfoHeader::Load(block);
    if (head.biSize < kInfoHeaderBytes) return std::nullopt;
    return DibPictureSize{head.biWidth, head.biHeight};
}
