#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The system clipboard as the image library sees it: packed device-independent bitmaps
// (40-byte header, palette, bottom-up rows). Our own blocks travel unchanged, with their
// marks; a picture from another program arrives as a bottom-up 32-bit block with a
// positive resolution.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's contents with the block; false when it cannot be offered.
    virtual bool SetDib(const std::vector<uint8_t>& block) = 0;
    // The clipboard's picture, or an empty vector when it holds none or its picture cannot
    // be read (then ReadError says why).
    virtual std::vector<uint8_t> GetDib() const = 0;
    // The reader's reason when the last GetDib found a picture it could not read; empty
    // otherwise.
    virtual std::string ReadError() const { return {}; }
    virtual bool HasDib() const = 0;
    // Whether the clipboard still holds the block this process set last: what the process
    // keeps beside its own copy (the copied selection's shape) belongs to no other block.
    virtual bool HoldsOwnBlock() const = 0;
    // The width and height of the clipboard's picture, read without making the picture, so
    // that a paste too big for memory can be refused first; nothing when it cannot tell.
    struct PictureSize {
        int width = 0;
        int height = 0;
    };
    virtual std::optional<PictureSize> GetPictureSize() const { return std::nullopt; }
};
