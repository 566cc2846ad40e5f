#pragma once

#include "image/OrderLinks.h"
#include "platform/Colour.h"
#include "platform/DibTypes.h"
#include "platform/PlanePool.h"

#include <array>
#include <cstdint>
#include <memory>

// A document's picture: a canvas header and a stack of up to 40 layers. The first 256
// bytes of the header and the first 848 bytes of each layer record are file formats
// (native layered files, history layer lists); Store/Load convert each field from and to
// its little-endian bytes at its fixed offset, never the struct's memory.

constexpr int kMaxLayers = 40;
constexpr int kNoLayer = -1;

enum LayerKind : uint8_t {
    kLayerRaster = 0,   // blank when added, painted on
    kLayerPicture = 1,  // the background picture, head of an opened or new picture
    kLayerText = 2,     // one byte per pixel, coloured with textColour
    kLayerBalloon = 3,  // speech balloon; planes as a text layer
    kLayerFloating = 4, // a paste or lifted selection over baseLayer
};

// Text and balloon layers hold one coverage byte per pixel instead of colour rows.
constexpr bool IsTextKind(uint8_t kind) {
    return kind == kLayerText || kind == kLayerBalloon;
}

struct LayerRecord {
    static constexpr int kStoredBytes = 848;
    static constexpr int kNameUnits = 100;
    static constexpr int kFontFaceUnits = 50;
    static constexpr int kMaxTextLength = 700;

    // ---- Stored part, in file order
    int32_t inUse = 0;                      // 0
    int32_t hasPicture = 0;                 // 4
    char16_t name[kNameUnits] = {};         // 8
    uint8_t kind = kLayerRaster;            // 208
    uint8_t blendMode = 0;                  // 209: 0 normal, 2..9 the blend modes
    OrderLinks links;                       // 210: prevLayer, 212: nextLayer
    int16_t baseLayer = kNoLayer;           // 214
    uint8_t shadowSize = 0;                 // 216
    uint8_t shadowStrength = 0;             // 217
    RgbValue shadowColour = 0;              // 218, not aligned to 4 in the file
    uint8_t reserved222[2] = {};            // 222
    int32_t shadowSoftness = 0;             // 224
    RgbValue textColour = 0;                // 228
    uint8_t transparency = 0;               // 232: 0 opaque .. 255 invisible
    uint8_t reserved233[3] = {};            // 233
    int32_t visible = 0;                    // 236
    int32_t posX = 0;                       // 240: canvas column = layer column + posX
    int32_t posY = 0;                       // 244: canvas row = bottom-up layer row - posY
    int32_t height = 0;                     // 248
    int32_t width = 0;                      // 252
    int32_t alphaBytes = 0;                 // 256: width x height
    int32_t colourBytes = 0;                // 260
    int32_t rowBytes = 0;                   // 264
    int32_t textLength = 0;                 // 268: UTF-16 code units in textBuffer
    int32_t textX = 0;                      // 272
    int32_t textY = 0;                      // 276
    int32_t fontHeight = 0;                 // 280
    char16_t fontFace[kFontFaceUnits] = {}; // 284
    int32_t lineSpacing = 0;                // 384: x 10
    int32_t widthPercent = 0;               // 388
    int32_t textFormat = 0;                 // 392
    int32_t shadowAngle = 0;                // 396
    int32_t boxWidth = 0;                   // 400
    int32_t boxHeight = 0;                  // 404
    uint8_t reserved408[24] = {};           // 408
    int32_t boxX = -1;                      // 432
    int32_t boxY = -1;                      // 436
    int32_t tailX = -1;                     // 440
    int32_t tailY = -1;                     // 444
    uint8_t reserved448[400] = {};          // 448

    // ---- In-memory part: each null or exactly the size its field gives
    PlaneBytes colourRows;                  // colourBytes, bottom row first
    PlaneBytes alphaPlane;                  // alphaBytes, 0 transparent .. 255 opaque
    PlaneBytes effectPlane;                 // alphaBytes, the drop-shadow plane
    std::unique_ptr<char16_t[]> textBuffer; // textLength code units, kinds 2 and 3 only

    LayerRecord() = default;
    LayerRecord(LayerRecord&&) noexcept = default;
    LayerRecord& operator=(LayerRecord&&) noexcept = default;
    LayerRecord(const LayerRecord&) = delete;
    LayerRecord& operator=(const LayerRecord&) = delete;

    int16_t PrevLayer() const { return links.prevLayer; }
    int16_t NextLayer() const { return links.nextLayer; }

    // Writes the 848 stored bytes.
    void Store(uint8_t* bytes) const;
    // Reads the fields that lie wholly within the first storedBytes bytes (older files
    // store shorter records) and leaves the others and the buffers as they are; a caller
    // that loads a new geometry rebuilds the planes to match (LayerStack::InitLayer).
    void Load(const uint8_t* bytes, int storedBytes = kStoredBytes);
    // Copies the stored fields of another record; the buffers stay this record's own.
    void CopyFieldsFrom(const LayerRecord& other);
};

// A layer's four buffers held apart from its record, with the geometry they were made
// at, so that a layer can be rebuilt from its previous planes.
struct LayerBuffers {
    PlaneBytes colourRows;
    PlaneBytes alphaPlane;
    PlaneBytes effectPlane;
    std::unique_ptr<char16_t[]> textBuffer;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t colourBytes = 0;
    int32_t alphaBytes = 0;
    int32_t textLength = 0;
};

struct ImageState {
    static constexpr int kStoredBytes = 256;
    static constexpr int kNameUnits = 100;

    // ---- Stored part, in file order
    char16_t imageName[kNameUnits] = {}; // 0
    int32_t canvasHeight = 0;            // 200
    int32_t canvasWidth = 0;             // 204
    int32_t originX = 0;                 // 208
    int32_t originY = 0;                 // 212
    uint8_t sourceType = 0;              // 216, three zero bytes follow
    int32_t paletteEntries = 0;          // 220
    int32_t bitsPerPixel = 24;           // 224
    int32_t imageBytes = 0;              // 228
    int32_t pixelCount = 0;              // 232
    int32_t workSize = 0;                // 236
    PlaneBytes workColour;               // 240, stored as 0
    PlaneBytes workAlpha;                // 244, stored as 0
    uint8_t reserved248[8] = {};         // 248

    // ---- In-memory part
    std::unique_ptr<RgbQuad[]> palette; // paletteEntries entries, or null
    PlaneBytes selectionMask;           // 0 outside, 1 inside, 2 outline
    int32_t maskWidth = -1;
    int32_t maskHeight = -1;
    int32_t maskBytes = 0;
    int32_t maskX = -1;
    int32_t maskY = -1;
    int32_t documentSerial = 0;
    int32_t workAlphaBytes = 0; // bytes of workAlpha
    std::array<LayerRecord, kMaxLayers> layers;
    // Change marks for the views' composite caches, never stored: a new state starts from
    // a mark no other state has, and every mark handed out afterwards is new too, so an
    // equal mark always means the same pixels.
    uint64_t generation = NextChangeMark();
    std::array<uint64_t, kMaxLayers> layerRevision{};

    ImageState() = default;
    ImageState(ImageState&&) noexcept = default;
    ImageState& operator=(ImageState&&) noexcept = default;
    ImageState(const ImageState&) = delete;
    ImageState& operator=(const ImageState&) = delete;

    // Writes the 256 stored bytes.
    void Store(uint8_t* bytes) const;
    // Reads the stored fields; the buffer addresses in the bytes are discarded.
    void Load(const uint8_t* bytes);
    // Takes mask (layer's alphaBytes) as the selection mask of layer, at its size and place.
    // A layer's pixels changed in place; a slot outside the stack marks the whole state.
    void MarkLayerChanged(int layer) {
        if (layer >= 0 && layer < kMaxLayers)
            layerRevision[size_t(layer)] = NextChangeMark();
        else
            MarkChanged();
    }
    // Anything may have changed: every cache built on this state is stale.
    void MarkChanged() { generation = NextChangeMark(); }
    // A process-wide counter, shared by all states and threads.
    static uint64_t NextChangeMark();
    void AdoptMask(PlaneBytes mask, const LayerRecord& layer) {
        selectionMask = std::move(mask);
        maskWidth = layer.width;
        maskHeight = layer.height;
        maskBytes = layer.alphaBytes;
        maskX = layer.posX;
        maskY = layer.posY;
    }
};

// A caller's 24-bit pixel rows, bottom row first.
struct PixelBufferDesc {
    uint8_t* rows = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
};
