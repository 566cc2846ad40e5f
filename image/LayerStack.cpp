/*
 * Builds single slots of a picture's layer table and answers questions about the order in which
 * the slots are linked. InitLayer is the centre: it takes its sizes from LayerGeometry, gathers
 * planes, mask and palette in locals, and writes them into the shared ImageState once nothing can
 * fail any more. InitBlankLayer reaches it with the arguments ForSlot reads from that state. The
 * walks start at m_nHeadLayer, step with next, and end at the first invalid index or after
 * kMaxWalk steps. A filled slot that is not linked stays invisible to them, and InitLayer itself
 * sets no links.
 */
#include "image/LayerStack.h"

#include "image/ZuGrim.h"
#include "platform/CheckedSize.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

bool isSupportedDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

// A null result means that memory ran out, and callers test for it. n must not be negative, since
// the cast to size_t would turn it into a huge request.
PlaneBytes filledBytes(int64_t n, uint8_t value) {
    if (value == 0) return AllocateZeroBytes(static_cast<size_t>(n));
    auto bytes = AllocateBytes(static_cast<size_t>(n));
    if (bytes) std::memset(bytes.get(), value, static_cast<size_t>(n));
    return bytes;
}

bool isTextLayer(const LayerRecord& r) {
    return IsTextKind(r.kind);
}
bool isImageLayer(const LayerRecord& r) {
    return r.kind == kLayerPicture;
}
bool isFloatingLayer(const LayerRecord& r) {
    return r.kind == kLayerFloating;
}

} // namespace

// Answers kNoLayer for an invalid slot, so a walk can step without a check of its own. The stored
// link comes back as it is and may be out of range, which is why each walk tests it again.
int LayerStack::next(int layer) const {
    return IsValidLayer(layer) ? m_state.layers[layer].NextLayer() : kNoLayer;
}

// True when the slot can be reached from the head. kMaxWalk equals the number of slots, so an
// order without repeats is covered in full.
bool LayerStack::IsLayerInList(int index) const {
    if (!IsValidLayer(index)) return false;
    int layer = m_nHeadLayer;
    for (int steps = 0; steps < kMaxWalk && IsValidLayer(layer); ++steps, layer = next(layer))
        if (layer == index) return true;
    return false;
}

bool LayerStack::InitLayer(const InitArgs& a) {
    if (!IsValidLayer(a.slot) || a.width <= 0 || a.height <= 0) return false;
    if (!isSupportedDepth(a.bitsPerPixel) || a.paletteEntries < 0 || a.paletteEntries > 256)
        return false;
    // Mode 0 is the one that reads workPalette, so the other modes may leave it null.
    if (a.paletteEntries > 0 && a.paletteMode == 0 && !a.workPalette) return false;

    // canvasWidth alone decides: at -1 both canvas sides come from the layer and canvasHeight is
    // not looked at. A 640 x 480 layer with canvasWidth -1 gets a 640 x 480 canvas.
    const int canvasWidth = a.canvasWidth == -1 ? a.width : a.canvasWidth;
    const int canvasHeight = a.canvasWidth == -1 ? a.height : a.canvasHeight;
    LayerRecord geometry;
    if (!LayerGeometry(a, geometry)) return false;
    const int width = geometry.width, height = geometry.height;

    // Everything is allocated before anything changes, so that running out of memory
    // leaves the slot and the header as they were.
    LayerBuffers* given = a.planes;
    // Given planes must match the computed sizes to the byte. This refusal comes before they are
    // moved from, so the caller still holds them.
    if (given &&
        (given->colourBytes != geometry.colourBytes || given->alphaBytes != geometry.alphaBytes ||
         !given->colourRows || !given->alphaPlane || !given->effectPlane))
        return false;
    PlaneBytes colour, alpha, effect;
    if (given) {
        // From here the given planes live in locals, so each failing return has to call giveBack
        // or they would be freed with the locals.
        colour = std::move(given->colourRows);
        alpha = std::move(given->alphaPlane);
        effect = std::move(given->effectPlane);
    } else {
        colour = filledBytes(geometry.colourBytes, 0xFF);
        alpha = filledBytes(geometry.alphaBytes, a.alphaFill);
        effect = filledBytes(geometry.alphaBytes, 0);
    }
    // Work planes hold nothing between edits: those of the size serve again, and others go
    // before new ones are taken, so that the memory they held can serve; fresh pages would
    // cost a first touch of each.
    ImageState& state = m_state;
    const bool sameWork = state.workColour && state.workAlpha &&
                          state.workSize == geometry.colourBytes &&
                          state.workAlphaBytes == geometry.alphaBytes;
    if (!sameWork) {
        state.workColour.reset();
        state.workAlpha.reset();
        // The sizes go to zero with the buffers, so that a later failure does not leave the state
        // describing planes it no longer has.
        state.workSize = 0;
        state.workAlphaBytes = 0;
    }
    PlaneBytes workColour = sameWork ? std::move(state.workColour)
                                     : AllocateBytes(static_cast<size_t>(geometry.colourBytes));
    PlaneBytes workAlpha = sameWork ? std::move(state.workAlpha)
                                    : AllocateBytes(static_cast<size_t>(geometry.alphaBytes));
    // Undoes the moves made above. Work planes return only if they were the state's own; new ones
    // are freed with the locals, as the old ones are already gone. The sizes in the given struct
    // were not touched yet, so they still fit its planes.
    const auto giveBack = [&] {
        if (sameWork) {
            state.workColour = std::move(workColour);
            state.workAlpha = std::move(workAlpha);
        }
        if (!given) return;
        given->colourRows = std::move(colour);
        given->alphaPlane = std::move(alpha);
        given->effectPlane = std::move(effect);
    };
    if (!colour || !alpha || !effect || !workColour || !workAlpha) {
        giveBack();
        return false;
    }
    // With a selection active the present mask stays unless newMask asks for another, and keepMask
    // overrules both. A mask that can be reused is only noted here and not moved, so giveBack need
    // not know of it.
    const bool replaceMask = (!m_bSelectionActive || a.newMask) && !a.keepMask;
    // A mask of the size is filled again once nothing can fail any more.
    const bool sameMask = replaceMask && state.selectionMask &&
                          state.maskBytes == geometry.alphaBytes && geometry.alphaBytes > 0;
    PlaneBytes mask;
    if (replaceMask && !sameMask && !(mask = filledBytes(geometry.alphaBytes, 1))) {
        giveBack();
        return false;
    }
    std::unique_ptr<RgbQuad[]> palette;
    if (a.paletteEntries > 0 && a.paletteMode != 2) {
        palette.reset(new (std::nothrow) RgbQuad[static_cast<size_t>(a.paletteEntries)]);
        if (!palette) {
            giveBack();
            return false;
        }
        if (a.paletteMode == 0)
            std::copy(a.workPalette, a.workPalette + a.paletteEntries, palette.get());
    }

    // Filling waits until the last possible failure is past, so a failed call hands the caller's
    // planes back with their contents intact.
    if (given && a.fillPlanes) {
        std::memset(colour.get(), 0xFF, static_cast<size_t>(geometry.colourBytes));
        std::memset(alpha.get(), a.alphaFill, static_cast<size_t>(geometry.alphaBytes));
        ZeroBytes(effect.get(), static_cast<size_t>(geometry.alphaBytes));
    }
    ImageState& s = m_state;
    // An empty name keeps the picture's present one. The array is cleared first and at most
    // kNameUnits - 1 units are copied, so a terminator remains after a name that is cut.
    if (!a.imageName.empty()) {
        const size_t units = std::min<size_t>(a.imageName.size(), ImageState::kNameUnits - 1);
        std::fill(std::begin(s.imageName), std::end(s.imageName), u'\0');
        std::copy_n(a.imageName.data(), units, s.imageName);
    }
    s.canvasWidth = canvasWidth;
    s.canvasHeight = canvasHeight;
    s.sourceType = a.sourceType;
    s.bitsPerPixel = a.bitsPerPixel;
    s.paletteEntries = a.paletteEntries;

    LayerRecord& r = s.layers[a.slot];
    // The old sizes are read before they are overwritten, because they go to the caller together
    // with the old planes.
    const int32_t colourBytesBefore = r.colourBytes, alphaBytesBefore = r.alphaBytes;
    r.kind = a.kind;
    r.hasPicture = a.hasPicture;
    r.baseLayer = static_cast<int16_t>(a.baseLayer);
    r.textLength = 0;
    r.width = geometry.width;
    r.height = geometry.height;
    r.rowBytes = geometry.rowBytes;
    r.alphaBytes = geometry.alphaBytes;
    r.colourBytes = geometry.colourBytes;
    // For a 100 x 80 canvas and a 140 x 120 layer, posX is (100 - 140) / 2 = -20 and posY is (120
    // - 80) / 2 = 20, so layer column 20 and layer row 20 both land on canvas 0.
    if (a.centre) {
        // Canvas column = layer column + posX, canvas row = layer row - posY: a layer
        // larger than the canvas gets a negative x and a positive y.
        r.posX = (canvasWidth - width) / 2;
        r.posY = (height - canvasHeight) / 2;
    } else {
        r.posX = a.x;
        r.posY = a.y;
    }

    s.imageBytes = canvasHeight * ZuGrim::CalcRowBytes(a.bitsPerPixel, canvasWidth);
    s.pixelCount = canvasWidth * canvasHeight;
    // These sizes describe the work planes moved in below; the next call compares them to decide
    // whether the planes can serve again.
    s.workSize = r.colourBytes;
    s.workAlphaBytes = r.alphaBytes;
    s.workColour = std::move(workColour);
    s.workAlpha = std::move(workAlpha);

    // The old mask buffer is taken out of the state before AdoptMask receives it back. AdoptMask
    // also gets the record, so the new sizes must already stand in r.
    if (sameMask) {
        mask = std::move(s.selectionMask);
        std::memset(mask.get(), 1, static_cast<size_t>(geometry.alphaBytes));
    }
    if (replaceMask) {
        s.AdoptMask(std::move(mask), r);
    }

    r.shadowSize = 0;
    // After the swaps the locals hold the slot's previous planes. They go to the caller if it gave
    // planes, so that a history step can exchange its contents with the slot; otherwise they are
    // freed on return.
    std::swap(r.colourRows, colour);
    std::swap(r.alphaPlane, alpha);
    std::swap(r.effectPlane, effect);
    if (given) {
        given->colourRows = std::move(colour);
        given->alphaPlane = std::move(alpha);
        given->effectPlane = std::move(effect);
        given->colourBytes = colourBytesBefore;
        given->alphaBytes = alphaBytesBefore;
    }
    // Goes together with textLength = 0 above: a rebuilt slot has no text, whatever its kind.
    r.textBuffer.reset();

    // No entries means no palette. Mode 2 leaves the present palette alone although paletteEntries
    // was already set, so the caller must pass a count which that palette really has.
    if (a.paletteEntries == 0)
        s.palette.reset();
    else if (a.paletteMode != 2)
        s.palette = std::move(palette);
    return true;
}

// Needs no state, so a caller can learn the plane sizes first and prepare planes that InitLayer
// will accept. A layer is widened to cover the canvas on each side separately: 50 x 200 on a 100 x
// 100 canvas becomes 100 x 200.
bool LayerStack::LayerGeometry(const InitArgs& a, LayerRecord& geometry) {
    if (a.width <= 0 || a.height <= 0 || !isSupportedDepth(a.bitsPerPixel)) return false;
    const int canvasWidth = a.canvasWidth == -1 ? a.width : a.canvasWidth;
    const int canvasHeight = a.canvasWidth == -1 ? a.height : a.canvasHeight;
    const int width = std::max(a.width, canvasWidth);
    const int height = std::max(a.height, canvasHeight);
    // Sizes come from files and history steps as well as from the user.
    if (PictureSizeError(canvasWidth, canvasHeight) || PictureSizeError(width, height))
        return false;
    ZuGrim::SetLayerGeometry(geometry, a.bitsPerPixel, width, height);
    // Text kinds have a colour plane of the alpha plane's size, with rows of exactly width bytes,
    // whatever the picture's depth.
    if (IsTextKind(a.kind)) {
        geometry.colourBytes = geometry.alphaBytes;
        geometry.rowBytes = geometry.width;
    }
    return true;
}

// A state whose canvas is still 0 x 0 gives arguments that InitLayer refuses.
LayerStack::InitArgs LayerStack::InitArgs::ForSlot(const ImageState& state, int slot) {
    InitArgs a;
    a.sourceType = state.sourceType;
    a.bitsPerPixel = state.bitsPerPixel;
    a.paletteEntries = state.paletteEntries;
    a.slot = slot;
    a.width = state.canvasWidth;
    a.height = state.canvasHeight;
    a.paletteMode = 2;
    a.canvasWidth = state.canvasWidth;
    a.canvasHeight = state.canvasHeight;
    return a;
}

// The name goes to the picture and not to the layer record. The slot becomes a raster layer at 0,
// 0 without a picture, and an active selection keeps its mask.
bool LayerStack::InitBlankLayer(std::u16string_view name, int slot, uint8_t alphaFill) {
    InitArgs a = InitArgs::ForSlot(m_state, slot);
    a.imageName = name;
    a.alphaFill = alphaFill;
    return InitLayer(a);
}

// Sizes and kind stay in the record, so a reader must test the plane pointers and not the sizes.
void LayerStack::FreeLayerBuffers(LayerRecord& record) {
    record.colourRows.reset();
    record.alphaPlane.reset();
    record.effectPlane.reset();
    record.textBuffer.reset();
}

// Allocates the new plane before dropping the old one, so failure leaves the layer as it was.
// Success also makes the layer visible.
bool LayerStack::FillLayerAlpha(int layer, uint8_t value) {
    if (!IsValidLayer(layer)) return false;
    LayerRecord& r = m_state.layers[layer];
    if (r.alphaBytes < 0) return false;
    auto alpha = filledBytes(r.alphaBytes, value);
    // A null result for a plane of zero bytes is no failure.
    if (!alpha && r.alphaBytes > 0) return false;
    r.alphaPlane = std::move(alpha);
    r.visible = 1;
    return true;
}

Rect LayerStack::GetLayerContentRect(int layer) const {
    if (!IsValidLayer(layer)) return Rect{};
    const LayerRecord& r = m_state.layers[layer];
    // The box starts inside out so that the first pixel found sets every side. In a 10 x 6 plane
    // it starts with left 9, right 0, bottom 5 and top 0; pixels at columns 3 and 7 of row 2 make
    // it left 3, right 7, bottom 2 and top 2.
    Rect box{r.width - 1, 0, 0, r.height - 1};
    // A missing or too short plane counts as empty. The product is taken in 64 bits so that large
    // sides cannot overflow it.
    if (!r.alphaPlane || int64_t(r.width) * r.height > r.alphaBytes) return box;
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* row = r.alphaPlane.get() + static_cast<size_t>(y) * r.width;
        int first = 0;
        while (first < r.width && row[first] == 0)
            ++first;
        // Skipping blank rows also guarantees that the backward scan below meets a non-zero byte
        // before it leaves the row.
        if (first == r.width) continue;
        int last = r.width - 1;
        while (row[last] == 0)
            --last;
        box.left = std::min(box.left, first);
        box.right = std::max(box.right, last);
        box.bottom = std::min(box.bottom, y);
        box.top = std::max(box.top, y);
    }
    return box;
}

// kNoLayer for an empty order. In a cycle the answer is the slot reached when the walk hits its
// limit.
int LayerStack::GetLastLayer() const {
    int last = kNoLayer;
    int layer = m_nHeadLayer;
    for (int steps = 0; steps < kMaxWalk && IsValidLayer(layer); ++steps, layer = next(layer))
        last = layer;
    return last;
}

int LayerStack::GetLastVisibleLayer() const {
    int last = kNoLayer;
    int layer = m_nHeadLayer;
    for (int steps = 0; steps < kMaxWalk && IsValidLayer(layer); ++steps, layer = next(layer))
        if (m_state.layers[layer].visible) last = layer;
    return last;
}

// The count doubles as the step limit, so a cycle gives kMaxWalk.
int LayerStack::GetLayerCount() const {
    int count = 0;
    int layer = m_nHeadLayer;
    for (; count < kMaxWalk && IsValidLayer(layer); layer = next(layer))
        ++count;
    return count;
}

// Position 0 is the head, and a negative position means the head too; one past the end gives
// kNoLayer.
int LayerStack::GetLayerAt(int position) const {
    if (position < 0) return IsValidLayer(m_nHeadLayer) ? m_nHeadLayer : kNoLayer;
    int layer = m_nHeadLayer;
    for (int steps = 0; steps < kMaxWalk && IsValidLayer(layer); ++steps, layer = next(layer))
        if (steps == position) return layer;
    return kNoLayer;
}

// Counts links forward only. In the order 5, 2, 7 the distance from 5 to 7 is 2, from 7 to 5 it is
// -1, and from a slot to itself 0.
int LayerStack::GetLayerDistance(int from, int to) const {
    if (!IsValidLayer(from) || !IsValidLayer(to) || !IsLayerInList(from)) return -1;
    int layer = from;
    for (int steps = 0; steps < kMaxWalk && IsValidLayer(layer); ++steps, layer = next(layer))
        if (layer == to) return steps;
    return -1;
}

// Zero or negative steps give the layer itself. In the order 5, 2, 7 one step after 5 is 2, and
// three steps run off the end and give kNoLayer.
int LayerStack::GetLayerAfter(int layer, int steps) const {
    if (layer < 0 || !IsLayerInList(layer)) return kNoLayer;
    for (int i = 0; i < steps; ++i) {
        if (i >= kMaxWalk) return kNoLayer;
        layer = next(layer);
        if (!IsValidLayer(layer)) return kNoLayer;
    }
    return layer;
}

int LayerStack::findLayer(bool (*match)(const LayerRecord&)) const {
    int layer = m_nHeadLayer;
    for (int steps = 0; steps < kMaxWalk && IsValidLayer(layer); ++steps, layer = next(layer))
        if (match(m_state.layers[layer])) return layer;
    return kNoLayer;
}

int LayerStack::findNamed(std::u16string_view name) const {
    int layer = m_nHeadLayer;
    for (int steps = 0; steps < kMaxWalk && IsValidLayer(layer); ++steps, layer = next(layer)) {
        const char16_t* text = m_state.layers[layer].name;
        // The search is bounded by the array, so a name that fills it without a terminator is
        // still read within its limits.
        const size_t length = std::find(text, text + LayerRecord::kNameUnits, u'\0') - text;
        if (std::u16string_view(text, length) == name) return layer;
    }
    return kNoLayer;
}

int LayerStack::FindImageLayer() const {
    return findLayer(isImageLayer);
}
int LayerStack::FindFloatingLayer() const {
    return findLayer(isFloatingLayer);
}
// The name alone decides here, whatever the layer's kind; the first match from the head wins.
int LayerStack::FindImageFrameLayer() const {
    return findNamed(u"[ImgFrame]");
}
int LayerStack::FindLinePatternLayer() const {
    return findNamed(u"[LinePattern]");
}

int LayerStack::FindNearestTextLayer() const {
    int best = kNoLayer;
    int bestDistance = INT_MAX;
    int layer = m_nHeadLayer;
    for (int steps = 0; steps < kMaxWalk && IsValidLayer(layer); ++steps, layer = next(layer)) {
        const LayerRecord& r = m_state.layers[layer];
        // Layers of other kinds are candidates too as long as they hold no picture.
        if (!isTextLayer(r) && r.hasPicture != 0) continue;
        // A candidate above the current layer has distance -1 and so counts as nearest.
        const int distance = GetLayerDistance(layer, m_nCurLayer);
        // In the order 4, 1, 6, 3 with 6 current, candidates 4 and 1 have distances 2 and 1, so 1
        // wins. If 3 is a candidate as well, its -1 beats both. The strict comparison keeps the
        // earlier of two equals, so without a valid current layer the first candidate wins.
        if (distance < bestDistance) {
            best = layer;
            bestDistance = distance;
        }
    }
    return best;
}

// Versions 36 and 362 have sizes of their own; other values, unknown ones included, get
// kStoredBytes, so changing that constant leaves these two as they are.
int LayerStack::GetLayerRecordSize(int version) {
    if (version == 36) return 384;
    if (version == 362) return 396;
    return LayerRecord::kStoredBytes;
}
