/*
 * Converts layer records and the canvas header between their fields and fixed little-endian byte
 * layouts, and hands out change marks. Storing writes every field at a literal offset; loading
 * reads the same offsets through a bounds-checked reader that leaves a field untouched when the
 * bytes end too early. The offsets in each Store and Load pair must stay in step, since nothing
 * compares them. Picture planes, text buffers and palettes take no part in either direction.
 */
#include "image/ImageState.h"

#include "platform/ByteOrder.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

// The links as one guarded pair leave the record's memory as it was with two plain fields.
// The record holds its planes in owning pointers, and whether those count as standard layout
// depends on the compiler reading the library (gcc says yes, clang no); both lay the record
// out in declaration order all the same, so its offsets are checked with that warning off.
static_assert(std::is_standard_layout_v<OrderLinks>);
// Two bytes of alignment let the pair sit at offset 210, straight after blendMode, without
// padding.
static_assert(sizeof(OrderLinks) == 4 && alignof(OrderLinks) == 2 && kNoLayer == -1);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(LayerRecord, links) == 210 && offsetof(LayerRecord, baseLayer) == 214);
// Memory and file offsets part after shadowStrength: shadowColour is at 218 in the file but is
// aligned to 220 in memory, and from shadowSoftness on memory runs 4 bytes ahead. The stored part
// thus ends at 852, the pointers start at 856, and four of 8 bytes give 888. Copying the struct's
// memory would therefore not yield the file's bytes.
static_assert(sizeof(LayerRecord) == 888 && offsetof(LayerRecord, colourRows) == 856);
#pragma GCC diagnostic pop

namespace {

// Writes all the units, those after a terminator included, so the field has a fixed size: 100
// units fill 200 bytes.
void storeText(uint8_t* p, const char16_t* text, int units) {
    for (int i = 0; i < units; ++i)
        StoreLE16(p + 2 * i, static_cast<uint16_t>(text[i]));
}

// Reads exactly the given number of units and adds no terminator of its own.
void loadText(const uint8_t* p, char16_t* text, int units) {
    for (int i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(LoadLE16(p + 2 * i));
}

// The cast keeps the bit pattern: kNoLayer, -1, is stored as 0xFFFF and loadShort turns it back
// into -1.
void storeShort(uint8_t* p, int16_t v) {
    StoreLE16(p, static_cast<uint16_t>(v));
}

int16_t loadShort(const uint8_t* p) {
    return static_cast<int16_t>(LoadLE16(p));
}

// Reads a field only when the stored record is long enough to hold it.
class FieldReader {
public:
    // Keeps the pointer, not a copy, so the bytes must outlive the reader.
    FieldReader(const uint8_t* bytes, int length) : m_bytes(bytes), m_length(length) {}

    // A field is read whole or not at all. With 238 bytes stored, visible at 236 would need 240
    // and keeps its old value, while transparency at 232 is read.
    bool has(int offset, int width) const { return offset + width <= m_length; }
    void int32(int offset, int32_t& field) const {
        if (has(offset, 4)) field = LoadLE32Signed(m_bytes + offset);
    }
    void uint32(int offset, uint32_t& field) const {
        if (has(offset, 4)) field = LoadLE32(m_bytes + offset);
    }
    void int16(int offset, int16_t& field) const {
        if (has(offset, 2)) field = loadShort(m_bytes + offset);
    }
    void byte(int offset, uint8_t& field) const {
        if (has(offset, 1)) field = m_bytes[offset];
    }
    // N comes from the member's own declaration, so the width cannot differ from the array's.
    template <size_t N> void bytes(int offset, uint8_t (&field)[N]) const {
        if (has(offset, static_cast<int>(N))) std::memcpy(field, m_bytes + offset, N);
    }
    // N counts code units, hence twice as many bytes: fontFace's 50 units cover 284 to 383.
    template <size_t N> void text(int offset, char16_t (&field)[N]) const {
        if (has(offset, static_cast<int>(2 * N)))
            loadText(m_bytes + offset, field, static_cast<int>(N));
    }

private:
    const uint8_t* m_bytes;
    int m_length;
};

} // namespace

// Needs room for kStoredBytes at p. The fields cover bytes 0 to 847 without a gap, which
// CopyFieldsFrom relies on.
void LayerRecord::Store(uint8_t* p) const {
    StoreLE32(p + 0, inUse);
    StoreLE32(p + 4, hasPicture);
    storeText(p + 8, name, kNameUnits);
    p[208] = kind;
    p[209] = blendMode;
    storeShort(p + 210, links.prevLayer);
    storeShort(p + 212, links.nextLayer);
    storeShort(p + 214, baseLayer);
    p[216] = shadowSize;
    p[217] = shadowStrength;
    StoreLE32(p + 218, shadowColour);
    // Reserved bytes are written back as they were loaded, so a load and store keeps them.
    std::memcpy(p + 222, reserved222, sizeof reserved222);
    StoreLE32(p + 224, shadowSoftness);
    StoreLE32(p + 228, textColour);
    p[232] = transparency;
    std::memcpy(p + 233, reserved233, sizeof reserved233);
    StoreLE32(p + 236, visible);
    StoreLE32(p + 240, posX);
    StoreLE32(p + 244, posY);
    StoreLE32(p + 248, height);
    StoreLE32(p + 252, width);
    StoreLE32(p + 256, alphaBytes);
    StoreLE32(p + 260, colourBytes);
    StoreLE32(p + 264, rowBytes);
    StoreLE32(p + 268, textLength);
    StoreLE32(p + 272, textX);
    StoreLE32(p + 276, textY);
    StoreLE32(p + 280, fontHeight);
    storeText(p + 284, fontFace, kFontFaceUnits);
    StoreLE32(p + 384, lineSpacing);
    StoreLE32(p + 388, widthPercent);
    StoreLE32(p + 392, textFormat);
    StoreLE32(p + 396, shadowAngle);
    StoreLE32(p + 400, boxWidth);
    StoreLE32(p + 404, boxHeight);
    std::memcpy(p + 408, reserved408, sizeof reserved408);
    StoreLE32(p + 432, boxX);
    StoreLE32(p + 436, boxY);
    StoreLE32(p + 440, tailX);
    StoreLE32(p + 444, tailY);
    std::memcpy(p + 448, reserved448, sizeof reserved448);
}

void LayerRecord::Load(const uint8_t* p, int storedBytes) {
    const FieldReader r(p, storedBytes);
    r.int32(0, inUse);
    r.int32(4, hasPicture);
    r.text(8, name);
    r.byte(208, kind);
    r.byte(209, blendMode);
    // Links are taken as stored, without a range check; LayerOrder tests a link before it indexes
    // by one.
    r.int16(210, links.prevLayer);
    r.int16(212, links.nextLayer);
    r.int16(214, baseLayer);
    r.byte(216, shadowSize);
    r.byte(217, shadowStrength);
    r.uint32(218, shadowColour);
    r.bytes(222, reserved222);
    r.int32(224, shadowSoftness);
    r.uint32(228, textColour);
    r.byte(232, transparency);
    r.bytes(233, reserved233);
    r.int32(236, visible);
    r.int32(240, posX);
    r.int32(244, posY);
    r.int32(248, height);
    r.int32(252, width);
    r.int32(256, alphaBytes);
    r.int32(260, colourBytes);
    r.int32(264, rowBytes);
    r.int32(268, textLength);
    r.int32(272, textX);
    r.int32(276, textY);
    r.int32(280, fontHeight);
    r.text(284, fontFace);
    r.int32(384, lineSpacing);
    r.int32(388, widthPercent);
    r.int32(392, textFormat);
    r.int32(396, shadowAngle);
    r.int32(400, boxWidth);
    r.int32(404, boxHeight);
    r.bytes(408, reserved408);
    r.int32(432, boxX);
    r.int32(436, boxY);
    r.int32(440, tailX);
    r.int32(444, tailY);
    r.bytes(448, reserved448);
}

// Going through the byte form picks out exactly the stored fields. That includes the order links,
// so a record that must keep its place needs them put back with LayerOrder::SetLinks.
void LayerRecord::CopyFieldsFrom(const LayerRecord& other) {
    if (&other == this) return;
    // Left uninitialised, because Store fills every byte of it.
    uint8_t stored[kStoredBytes];
    other.Store(stored);
    Load(stored);
}

void ImageState::Store(uint8_t* p) const {
    storeText(p + 0, imageName, kNameUnits);
    StoreLE32(p + 200, canvasHeight);
    StoreLE32(p + 204, canvasWidth);
    StoreLE32(p + 208, originX);
    StoreLE32(p + 212, originY);
    // Widened to four bytes, which writes the zeros at 217 to 219; Load reads only byte 216.
    StoreLE32(p + 216, static_cast<uint32_t>(sourceType));
    StoreLE32(p + 220, paletteEntries);
    StoreLE32(p + 224, bitsPerPixel);
    StoreLE32(p + 228, imageBytes);
    StoreLE32(p + 232, pixelCount);
    StoreLE32(p + 236, workSize);
    // Buffer addresses mean nothing outside this process.
    StoreLE32(p + 240, uint32_t(0));
    StoreLE32(p + 244, uint32_t(0));
    std::memcpy(p + 248, reserved248, sizeof reserved248);
}

// Expects all 256 bytes. Neither generation nor layerRevision changes here, so marking the change
// is left to the caller.
void ImageState::Load(const uint8_t* p) {
    const FieldReader r(p, kStoredBytes);
    r.text(0, imageName);
    r.int32(200, canvasHeight);
    r.int32(204, canvasWidth);
    r.int32(208, originX);
    r.int32(212, originY);
    r.byte(216, sourceType);
    r.int32(220, paletteEntries);
    r.int32(224, bitsPerPixel);
    r.int32(228, imageBytes);
    r.int32(232, pixelCount);
    // workSize describes this process's work buffer, not the file's.
    r.bytes(248, reserved248);
}

// The first mark is 1, so a layerRevision still at its initial 0 differs from the marks handed
// out. The atomic increment keeps two threads from getting the same one.
uint64_t ImageState::NextChangeMark() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}
