#pragma once

#include "image/ImageState.h"
#include "platform/Colour.h"

#include <cstdint>
#include <string_view>

// The operations of a document on its layer stack: building a slot, the buffers, and the
// walks of the layer order. A LayerStack is a short-lived view of one ImageState together
// with the document's head layer, current layer and selection flag; the document makes
// one for each call and forwards to it.
class LayerStack {
public:
    // Walks follow at most this many links, so a cycle read from a file cannot hang them.
    static constexpr int kMaxWalk = kMaxLayers;

    LayerStack(ImageState& state, int headLayer, int currentLayer = kNoLayer,
               bool selectionActive = false)
        : m_state(state), m_nHeadLayer(headLayer), m_nCurLayer(currentLayer),
          m_bSelectionActive(selectionActive) {}

    static bool IsValidLayer(int index) { return index >= 0 && index < kMaxLayers; }
    bool IsLayerInList(int index) const;

    // The arguments of InitLayer, with the values InitBlankLayer does not pass.
    struct InitArgs {
        std::u16string_view imageName;
        uint8_t sourceType = 0;
        int bitsPerPixel = 24;
        int paletteEntries = 0;
        uint8_t alphaFill = 0;
        int slot = kNoLayer;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int paletteMode = 2; // 0 copy workPalette, 1 new, 2 keep
        const RgbQuad* workPalette = nullptr;
        int canvasWidth = -1; // -1: width x height is the canvas
        int canvasHeight = -1;
        bool newMask = false;
        int32_t hasPicture = 0;
        uint8_t kind = kLayerRaster;
        int baseLayer = kNoLayer;
        bool centre = false;
        // Planes already filled for the slot (a history step's), taken in place of fresh
        // filled ones when their sizes are the slot's; on success they hold the slot's
        // previous planes. Saves filling and faulting in planes about to be overwritten.
        LayerBuffers* planes = nullptr;
        // The given planes are memory to reuse: they are filled as new planes would be.
        bool fillPlanes = false;
        // The caller puts its own mask in place, so none is made here.
        bool keepMask = false;

        // Rebuilds slot in the picture's own depth and palette, keeping the palette, on the
        // canvas as it stands and at the canvas's size; callers change what differs.
        static InitArgs ForSlot(const ImageState& state, int slot);
    };
    // (Re)builds one slot's geometry and planes and the canvas header. False with nothing
    // changed for a bad slot, size, depth or palette, or when memory runs out.
    [[nodiscard]] bool InitLayer(const InitArgs& args);
    // The sizes InitLayer gives the slot's planes (width, height, rowBytes, colourBytes,
    // alphaBytes); false for a size it refuses.
    [[nodiscard]] static bool LayerGeometry(const InitArgs& args, LayerRecord& geometry);
    [[nodiscard]] bool InitBlankLayer(std::u16string_view name, int slot, uint8_t alphaFill);

    static void FreeLayerBuffers(LayerRecord& record);

    [[nodiscard]] bool FillLayerAlpha(int layer, uint8_t value);
    // Plane coordinates: left/right the smallest/largest column, top the largest and
    // bottom the smallest non-transparent row; an empty plane gives (w-1, 0, 0, h-1).
    Rect GetLayerContentRect(int layer) const;

    int GetLastLayer() const;
    int GetLastVisibleLayer() const;
    int GetLayerCount() const;
    int GetLayerAt(int position) const;
    int GetLayerDistance(int from, int to) const;
    int GetLayerAfter(int layer, int steps) const;
    int FindImageLayer() const;
    int FindFloatingLayer() const;
    int FindImageFrameLayer() const;
    int FindLinePatternLayer() const;
    int FindNearestTextLayer() const;

    static int GetLayerRecordSize(int version);

private:
    int next(int layer) const;
    int findLayer(bool (*match)(const LayerRecord&)) const;
    int findNamed(std::u16string_view name) const;

    ImageState& m_state;
    int m_nHeadLayer;
    int m_nCurLayer;
    bool m_bSelectionActive;
};
