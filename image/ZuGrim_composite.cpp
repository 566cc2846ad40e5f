#include "image/FlatFoldRows.h"
#include "image/FloatBlend.h"
#include "image/PackedIndex.h"
#include "image/RowPool.h"
#include "image/ZuGrim.h"

#include "platform/CheckedSize.h"
#include "platform/Surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool isLayerSlot(int layer) {
    return layer >= 0 && layer < kMaxLayers;
}

bool isCanvasDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

// For each region column (or row) the layer column (row) it samples, -1 where the sample
// falls beside the layer, and the canvas column (row) of the sample.
struct SampleMaps {
    std::vector<int32_t> canvasCol, canvasRow, layerCol, layerRow;
    int colBegin = 0, colEnd = 0; // the layer columns form one run, as the map is monotonic
};

// Column i samples canvas column floor((left - canvasLeft + i) / zoomX), row j (0 the
// region's bottom row) samples canvas row int(canvasHeight - (bottom - j - canvasTop) /
// zoomY) counted from the canvas bottom; both clamped onto the canvas.
SampleMaps makeSampleMaps(const ImageState& state, const ZuGrim::LayerPlanes& planes,
                          int canvasLeft, int canvasTop, const Rect& region, float zoomX,
                          float zoomY) {
    SampleMaps m;
    const int w = region.Width(), h = region.Height();
    const int cw = state.canvasWidth, ch = state.canvasHeight;
    m.canvasCol.resize(w);
    m.layerCol.resize(w);
    m.colBegin = w;
    for (int i = 0; i < w; ++i) {
        const float x = static_cast<float>(int64_t(region.left) - canvasLeft + i);
        const float q = std::floor(x / zoomX);
        const int c = q < 0 ? 0 : (q > float(cw - 1) ? cw - 1 : static_cast<int>(q));
        m.canvasCol[i] = c;
        const int64_t lc = int64_t(c) - planes.posX;
        m.layerCol[i] = (lc >= 0 && lc < planes.width) ? static_cast<int32_t>(lc) : -1;
        if (m.layerCol[i] >= 0) {
            m.colBegin = std::min(m.colBegin, i);
            m.colEnd = i + 1;
        }
    }
    m.canvasRow.resize(h);
    m.layerRow.resize(h);
    for (int j = 0; j < h; ++j) {
        const float t =
            float(ch) - static_cast<float>(int64_t(region.bottom) - j - canvasTop) / zoomY;
        const int r = t < 0 ? 0 : (t > float(ch - 1) ? ch - 1 : static_cast<int>(t));
        m.canvasRow[j] = r;
        const int64_t lr = int64_t(r) + planes.posY;
        m.layerRow[j] = (lr >= 0 && lr < planes.height) ? static_cast<int32_t>(lr) : -1;
    }
    return m;
}

} // namespace

uint8_t ZuGrim::BlendByte(int mode, int a, int b) {
    switch (mode) {
    case 2:
        return static_cast<uint8_t>((a * b) >> 8);
    case 3:
        return static_cast<uint8_t>(255 - (((255 - a) * (255 - b)) >> 8));
    case 4:
        return static_cast<uint8_t>(std::min(a, b));
    case 5:
        return static_cast<uint8_t>(std::max(a, b));
    case 6:
        return static_cast<uint8_t>(std::abs(b - a));
    case 7:
        return static_cast<uint8_t>(255 - std::abs(255 - b - a));
    case 8:
        return static_cast<uint8_t>(b + a - ((b * a) >> 7));
    case 9:
        // The layer's own value picks the branch, not the value below.
        if (a < 128) return static_cast<uint8_t>((b * a) >> 7);
        return static_cast<uint8_t>(255 - (((255 - b) * (255 - a)) >> 7));
    default:
        return static_cast<uint8_t>(a);
    }
}

ZuGrim::LayerPlanes ZuGrim::RecordPlanes(const ImageState& state, int layer) {
    LayerPlanes p;
    if (!isLayerSlot(layer)) return p;
    const LayerRecord& r = state.layers[layer];
    if (r.width <= 0 || r.height <= 0 || !r.alphaPlane) return p;
    const int64_t pixels = int64_t(r.width) * r.height;
    if (r.alphaBytes < pixels) return p;
    // A record from a file may claim planes smaller than its geometry: such a layer is
    // not drawn rather than read past its end.
    const bool text = IsTextKind(r.kind);
    if (!text) {
        if (!r.colourRows || !isCanvasDepth(state.bitsPerPixel)) return p;
        const int64_t needRow = (int64_t(state.bitsPerPixel) * r.width + 7) / 8;
        if (r.rowBytes < needRow || int64_t(r.colourBytes) < int64_t(r.rowBytes) * r.height)
            return p;
    }
    p.colourRows = r.colourRows.get();
    p.alpha = r.alphaPlane.get();
    p.width = r.width;
    p.height = r.height;
    p.rowBytes = r.rowBytes;
    p.posX = r.posX;
    p.posY = r.posY;
    return p;
}

namespace {

// The columns a blend may touch, row by row: row j owns the (begin, end) pairs from
// bounds[2 * first[j]] up to bounds[2 * first[j + 1]].
struct RowSpans {
    std::vector<int32_t> first;
    std::vector<int32_t> bounds;
};

// Marks a blend leaves for the cache's classes: the layer drew on the pixel, and it drew
// it opaquely with the normal rule, so that nothing below matters there any more.
constexpr uint8_t kTouchedBit = 1;
constexpr uint8_t kCoverBit = 2;

// Pixels of one layer's blend from which the rows are shared out over the pool.
constexpr int64_t kPooledBlendPixels = int64_t(1) << 16;

// One layer folded into the target; with spans only their columns, with marks the pixel's
// bits ORed in (one byte per region pixel, row j at j x width).
void blendLayer(const ImageState& state, int layer, int canvasLeft, int canvasTop,
                const Rect& region, const ZuGrim::CompositeTarget& target, float zoomX, float zoomY,
                int headLayer, const ZuGrim::LayerPlaneSource* planeSource, const RowSpans* spans,
                uint8_t* marks) {
    using LayerPlanes = ZuGrim::LayerPlanes;
    if (!isLayerSlot(layer) || !target.bottomRow || region.IsEmpty()) return;
    if (region.Width() != target.width || region.Height() != target.height) return;
    if (state.canvasWidth <= 0 || state.canvasHeight <= 0 || !(zoomX > 0) || !(zoomY > 0)) return;
    const LayerPlanes planes =
        planeSource ? (*planeSource)(state, layer) : ZuGrim::RecordPlanes(state, layer);
    if (!planes.alpha || planes.width <= 0 || planes.height <= 0) return;
    const LayerRecord& rec = state.layers[layer];
    const bool text = IsTextKind(rec.kind);
    const bool indexed = !text && state.paletteEntries != 0;
    const int bits = state.bitsPerPixel;
    if (!text && (!planes.colourRows || !isCanvasDepth(bits))) return;
    if (!text && !indexed && bits < 24) return;

    const SampleMaps maps =
        makeSampleMaps(state, planes, canvasLeft, canvasTop, region, zoomX, zoomY);
    if (maps.colBegin >= maps.colEnd) return;
    const int i0 = maps.colBegin, i1 = maps.colEnd;

    // Where each region column finds its colour bytes in the row handed to the blend loop.
    std::vector<int32_t> colourOffset(target.width, 0);
    const int bytesPerPixel = bits / 8;
    for (int i = i0; i < i1; ++i) {
        if (text)
            colourOffset[i] = 0;
        else if (indexed)
            colourOffset[i] = 3 * i;
        else
            colourOffset[i] = maps.layerCol[i] * bytesPerPixel;
    }
    // At zoom 1 the columns are the layer's own in a run, and the row kernel reads the
    // planes in place; otherwise the samples are gathered into a row first.
    bool adjacentColumns = true;
    for (int i = i0 + 1; i < i1 && adjacentColumns; ++i)
        adjacentColumns = maps.layerCol[i] == maps.layerCol[i - 1] + 1;
    const uint8_t textBgr[3] = {static_cast<uint8_t>(rec.textColour),
                                static_cast<uint8_t>(rec.textColour >> 8),
                                static_cast<uint8_t>(rec.textColour >> 16)};

    const bool head = layer == headLayer;
    LayerFold fold = MakeLayerFold(rec.transparency, head);
    std::copy_n(textBgr, 3, fold.constant);
    const int mode = rec.blendMode;
    const bool tableMode = !head && mode >= 2 && mode <= 9;
    // A table pays for itself only over a large region; small paints of many layers
    // call the rule directly.
    std::vector<uint8_t> table;
    if (tableMode && int64_t(target.width) * target.height >= 256 * 256) {
        table.resize(256 * 256);
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                table[size_t(a) * 256 + b] = ZuGrim::BlendByte(mode, a, b);
    }
    // With the normal rule at full weight the blend is the layer's colour itself (1 x s +
    // 0 x d in floats is s exactly), and the pixel no longer depends on what lay below.
    const bool copiesWhenOpaque = !tableMode && fold.weight[255] == 1.0f;

    auto rowSpans = [&](int j, int& spanBegin, int& spanEnd) {
        spanBegin = 0;
        spanEnd = 1;
        if (maps.layerRow[j] < 0) return false;
        if (!spans) return true;
        spanBegin = spans->first[size_t(j)];
        spanEnd = spans->first[size_t(j) + 1];
        return spanBegin < spanEnd;
    };
    // A shadowed layer's rows are made on first reading, which only one thread may do.
    if (planes.prepareRow) {
        for (int j = 0; j < target.height; ++j) {
            int spanBegin, spanEnd;
            if (rowSpans(j, spanBegin, spanEnd)) planes.prepareRow(maps.layerRow[j]);
        }
    }

    auto blendRows = [&](int firstRow, int lastRow) {
        std::vector<uint8_t> expanded(indexed ? size_t(target.width) * 3 : 0);
        std::vector<uint8_t> gatheredColour, gatheredAlpha;
        if (!adjacentColumns) {
            gatheredColour.resize(size_t(target.width) * 3);
            gatheredAlpha.resize(size_t(target.width));
        }
        for (int j = firstRow; j < lastRow; ++j) {
            int spanBegin, spanEnd;
            if (!rowSpans(j, spanBegin, spanEnd)) continue;
            const int32_t lr = maps.layerRow[j];
            const uint8_t* alphaRow = planes.alpha + int64_t(lr) * planes.width;
            const uint8_t* colourRow;
            if (text) {
                colourRow = textBgr;
            } else if (indexed) {
                const uint8_t* src = planes.colourRows + int64_t(lr) * planes.rowBytes;
                for (int i = i0; i < i1; ++i)
                    PaletteBgr(state.palette.get(), state.paletteEntries,
                               ReadPackedIndex(src, bits, maps.layerCol[i]),
                               &expanded[size_t(i) * 3]);
                colourRow = expanded.data();
            } else {
                colourRow = planes.colourRows + int64_t(lr) * planes.rowBytes;
            }
            uint8_t* out = target.RowAt(j);
            uint8_t* markRow = marks ? marks + size_t(j) * size_t(target.width) : nullptr;
            for (int k = spanBegin; k < spanEnd; ++k) {
                int from = i0, to = i1;
                if (spans) {
                    from = std::max(from, spans->bounds[size_t(k) * 2]);
                    to = std::min(to, spans->bounds[size_t(k) * 2 + 1]);
                }
                if (from >= to) continue;
                // The row kernels give the bytes of the pixel rules.
                const uint8_t* alphas = alphaRow + maps.layerCol[from];
                const uint8_t* colours = text ? nullptr : colourRow + colourOffset[from];
                int step = text || indexed ? 3 : bytesPerPixel;
                if (!adjacentColumns) {
                    for (int i = from; i < to; ++i) {
                        gatheredAlpha[size_t(i)] = alphaRow[maps.layerCol[i]];
                        if (!text)
                            std::memcpy(&gatheredColour[size_t(i) * 3], colourRow + colourOffset[i],
                                        3);
                    }
                    alphas = gatheredAlpha.data() + from;
                    if (!text) colours = gatheredColour.data() + size_t(from) * 3;
                    step = 3;
                }
                if (markRow) {
                    // Without branches, so that the compiler makes it a vector loop.
                    const uint8_t coverBit = copiesWhenOpaque ? kCoverBit : 0;
                    uint8_t* m = markRow + from;
                    for (int i = 0; i < to - from; ++i) {
                        const uint8_t v = alphas[i];
                        m[i] |= uint8_t((v != 0 ? kTouchedBit : 0) | (v == 255 ? coverBit : 0));
                    }
                }
                if (tableMode)
                    FoldModeRow(fold, mode, table.empty() ? nullptr : table.data(),
                                out + size_t(from) * 4, colours, step, alphas, to - from);
                else
                    FoldRow(fold, out + size_t(from) * 4, colours, step, alphas, to - from);
            }
        }
    };
    // Rows are independent, so bands on the shared pool give the bytes of one thread; a
    // small paint (a dab's box) is not worth waking it.
    if (int64_t(i1 - i0) * target.height >= kPooledBlendPixels)
        RowPool::Shared().Run(target.height, 16, blendRows);
    else
        blendRows(0, target.height);
}

} // namespace

void ZuGrim::CompositeLayer(const ImageState& state, int layer, int canvasLeft, int canvasTop,
                            const Rect& region, const CompositeTarget& target, float zoomX,
                            float zoomY, int headLayer, const LayerPlaneSource* planeSource) {
    blendLayer(state, layer, canvasLeft, canvasTop, region, target, zoomX, zoomY, headLayer,
               planeSource, nullptr, nullptr);
}

void ZuGrim::CompositeLayerList(const ImageState& state, int startLayer, int layerCount,
                                int canvasLeft, int canvasTop, const Rect& region,
                                const CompositeTarget& target, float zoomX, float zoomY,
                                int headLayer, const LayerPlaneSource* planeSource) {
    // Shadows are painted into copies for the composite, so no layer ever carries one.
    LayerPlaneSource shadowed;
    if (!planeSource) {
        shadowed = ShadowPlaneSource();
        planeSource = &shadowed;
    }
    int layer = startLayer;
    // A link cycle read from a file must not hang the paint: no order is longer than the
    // number of slots.
    for (int passed = 0; passed < kMaxLayers && isLayerSlot(layer); ++passed) {
        if (layerCount > 0 && passed >= layerCount) break;
        const LayerRecord& rec = state.layers[layer];
        if (rec.visible == 1)
            CompositeLayer(state, layer, canvasLeft, canvasTop, region, target, zoomX, zoomY,
                           headLayer, planeSource);
        layer = rec.NextLayer();
    }
}

namespace {

// Every record field the fold of one layer reads, its plane addresses and its change
// mark. Hidden layers are named too: showing one changes the key.
void appendLayerKey(std::vector<uint64_t>& key, const ImageState& state, int layer) {
    const LayerRecord& r = state.layers[layer];
    auto put = [&key](uint64_t v) { key.push_back(v); };
    auto address = [](const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); };
    put(uint64_t(layer));
    put(uint64_t(uint32_t(r.visible)));
    put(uint64_t(r.kind) | uint64_t(r.blendMode) << 8 | uint64_t(r.transparency) << 16 |
        uint64_t(r.shadowSize) << 24 | uint64_t(r.shadowStrength) << 32);
    put(uint64_t(uint32_t(r.posX)) | uint64_t(uint32_t(r.posY)) << 32);
    put(uint64_t(uint32_t(r.width)) | uint64_t(uint32_t(r.height)) << 32);
    put(uint64_t(uint32_t(r.rowBytes)) | uint64_t(uint32_t(r.colourBytes)) << 32);
    put(uint64_t(uint32_t(r.alphaBytes)) | uint64_t(uint32_t(r.textColour)) << 32);
    put(uint64_t(uint32_t(r.shadowColour)) | uint64_t(uint32_t(r.shadowSoftness)) << 32);
    put(uint64_t(uint32_t(r.shadowAngle)) | uint64_t(uint16_t(r.baseLayer)) << 32);
    put(address(r.colourRows.get()));
    put(address(r.alphaPlane.get()));
    put(address(r.effectPlane.get()));
    put(state.layerRevision[size_t(layer)]);
}

} // namespace

bool ZuGrim::CompositeThroughCache(const ImageState& state, CompositeCache& cache, int startLayer,
                                   int currentLayer, int headLayer, int canvasLeft, int canvasTop,
                                   const Rect& cacheArea, const Rect& region,
                                   const CompositeTarget& target, float zoomX, float zoomY,
                                   bool layerEffects, const LayerPlaneSource* planeSource) {
    if (region.IsEmpty() || region.Width() != target.width || region.Height() != target.height)
        return false;
    if (!isLayerSlot(currentLayer) || state.canvasWidth <= 0 || state.canvasHeight <= 0)
        return false;
    // The order as CompositeLayerList walks it, cut at the current layer.
    std::vector<int> order;
    int split = -1;
    for (int layer = startLayer, passed = 0; passed < kMaxLayers && isLayerSlot(layer); ++passed) {
        if (layer == currentLayer && split < 0) split = int(order.size());
        order.push_back(layer);
        layer = state.layers[layer].NextLayer();
    }
    if (split < 0) return false;
    LayerPlaneSource shadowed;
    if (!planeSource) {
        shadowed = ShadowPlaneSource();
        planeSource = &shadowed;
    }

    // The planes cover the view's whole shown part when the paint lies inside it.
    Rect area = cacheArea.IsEmpty() ? region : cacheArea;
    if (!(IntersectRect(area, region) == region)) area = region;
    const int areaWidth = area.Width(), areaHeight = area.Height();

    try {
        std::vector<uint64_t> common, belowKey, aboveKey;
        auto bits = [](float f) {
            uint32_t u;
            std::memcpy(&u, &f, sizeof u);
            return uint64_t(u);
        };
        common = {
            uint64_t(reinterpret_cast<uintptr_t>(&state)),
            state.generation,
            uint64_t(uint32_t(state.canvasWidth)) | uint64_t(uint32_t(state.canvasHeight)) << 32,
            uint64_t(uint32_t(state.bitsPerPixel)) | uint64_t(uint32_t(state.paletteEntries)) << 32,
            uint64_t(reinterpret_cast<uintptr_t>(state.palette.get())),
            uint64_t(uint32_t(canvasLeft)) | uint64_t(uint32_t(canvasTop)) << 32,
            bits(zoomX) | bits(zoomY) << 32,
            uint64_t(uint32_t(area.left)) | uint64_t(uint32_t(area.top)) << 32,
            uint64_t(uint32_t(area.right)) | uint64_t(uint32_t(area.bottom)) << 32,
            uint64_t(uint32_t(headLayer)) | uint64_t(uint32_t(currentLayer)) << 32,
            uint64_t(layerEffects ? 1 : 0)};
        for (int k = 0; k < split; ++k)
            appendLayerKey(belowKey, state, order[size_t(k)]);
        for (size_t k = size_t(split) + 1; k < order.size(); ++k)
            appendLayerKey(aboveKey, state, order[k]);
        if (common != cache.commonKey || !(cache.area == area)) {
            cache.belowValid = cache.aboveValid = false;
            cache.commonKey = common;
            cache.area = area;
        }
        if (cache.belowValid && belowKey != cache.belowKey) cache.belowValid = false;
        if (cache.aboveValid && aboveKey != cache.aboveKey) cache.aboveValid = false;

        const size_t pixels = size_t(areaWidth) * size_t(areaHeight);
        const CompositeTarget areaTarget{nullptr, ptrdiff_t(areaWidth) * 4, areaWidth, areaHeight};
        if (!cache.belowValid) {
            cache.below.assign(pixels * 4, 0);
            CompositeTarget t = areaTarget;
            t.bottomRow = cache.below.data();
            for (int k = 0; k < split; ++k) {
                const int layer = order[size_t(k)];
                if (state.layers[layer].visible == 1)
                    blendLayer(state, layer, canvasLeft, canvasTop, area, t, zoomX, zoomY,
                               headLayer, planeSource, nullptr, nullptr);
            }
            cache.belowKey = std::move(belowKey);
            cache.belowValid = true;
        }
        if (!cache.aboveValid) {
            cache.above.assign(pixels * 4, 0);
            cache.classes.assign(pixels, 0);
            cache.aboveLayers.clear();
            CompositeTarget t = areaTarget;
            t.bottomRow = cache.above.data();
            // From an empty pixel the layers above give the final pixel wherever one of
            // them covers it, as the cover forgets what it was drawn on.
            for (size_t k = size_t(split) + 1; k < order.size(); ++k) {
                const int layer = order[k];
                if (state.layers[layer].visible != 1) continue;
                cache.aboveLayers.push_back(layer);
                blendLayer(state, layer, canvasLeft, canvasTop, area, t, zoomX, zoomY, headLayer,
                           planeSource, nullptr, cache.classes.data());
            }
            for (uint8_t& c : cache.classes)
                c = (c & kCoverBit)     ? CompositeCache::kCovered
                    : (c & kTouchedBit) ? CompositeCache::kMixed
                                        : CompositeCache::kUntouched;
            cache.aboveKey = std::move(aboveKey);
            cache.aboveValid = true;
        }

        const int columnOffset = region.left - area.left, rowOffset = area.bottom - region.bottom;
        const int w = region.Width(), h = region.Height();
        // One walk over the classes: the final pixels where an upper layer covers, the
        // fold of the lower layers elsewhere, and the spans for the blends that follow.
        RowSpans uncovered, mixed;
        uncovered.first.assign(size_t(h) + 1, 0);
        mixed.first.assign(size_t(h) + 1, 0);
        for (int j = 0; j < h; ++j) {
            uncovered.first[size_t(j)] = int32_t(uncovered.bounds.size() / 2);
            mixed.first[size_t(j)] = int32_t(mixed.bounds.size() / 2);
            const size_t at = size_t(j + rowOffset) * areaWidth + columnOffset;
            const uint8_t* c = cache.classes.data() + at;
            const uint8_t* fromAbove = cache.above.data() + at * 4;
            const uint8_t* fromBelow = cache.below.data() + at * 4;
            uint8_t* to = target.RowAt(j);
            int i = 0;
            while (i < w) {
                const int begin = i;
                if (c[i] == CompositeCache::kCovered) {
                    while (i < w && c[i] == CompositeCache::kCovered)
                        ++i;
                    std::memcpy(to + size_t(begin) * 4, fromAbove + size_t(begin) * 4,
                                size_t(i - begin) * 4);
                    continue;
                }
                while (i < w && c[i] != CompositeCache::kCovered) {
                    if (c[i] == CompositeCache::kMixed) {
                        const int m = i;
                        while (i < w && c[i] == CompositeCache::kMixed)
                            ++i;
                        mixed.bounds.push_back(m);
                        mixed.bounds.push_back(i);
                    } else {
                        ++i;
                    }
                }
                std::memcpy(to + size_t(begin) * 4, fromBelow + size_t(begin) * 4,
                            size_t(i - begin) * 4);
                uncovered.bounds.push_back(begin);
                uncovered.bounds.push_back(i);
            }
        }
        uncovered.first[size_t(h)] = int32_t(uncovered.bounds.size() / 2);
        mixed.first[size_t(h)] = int32_t(mixed.bounds.size() / 2);
        // The current layer only where nothing above covers it.
        if (state.layers[currentLayer].visible == 1 && !uncovered.bounds.empty())
            blendLayer(state, currentLayer, canvasLeft, canvasTop, region, target, zoomX, zoomY,
                       headLayer, planeSource, &uncovered, nullptr);
        // Where the layers above blend with what lies below, they are blended again.
        if (!mixed.bounds.empty())
            for (int layer : cache.aboveLayers)
                blendLayer(state, layer, canvasLeft, canvasTop, region, target, zoomX, zoomY,
                           headLayer, planeSource, &mixed, nullptr);
    } catch (const std::bad_alloc&) {
        cache.Clear();
        return false;
    }
    return true;
}

void ZuGrim::CompositeLayerThroughMask(const ImageState& state, int layer, int canvasLeft,
                                       int canvasTop, const Rect& region, float zoomX, float zoomY,
                                       int overlayMode, uint8_t* codes) {
    const int w = region.Width(), h = region.Height();
    if (!codes || w <= 0 || h <= 0) return;
    std::memset(codes, 0, size_t(w) * h);
    if (!isLayerSlot(layer) || state.canvasWidth <= 0 || state.canvasHeight <= 0) return;
    if (!(zoomX > 0) || !(zoomY > 0)) return;
    const LayerRecord& rec = state.layers[layer];
    if (!state.selectionMask || rec.width <= 0 || rec.height <= 0 || state.maskWidth != rec.width ||
        state.maskHeight != rec.height || state.maskBytes < int64_t(rec.width) * rec.height)
        return;
    LayerPlanes planes;
    planes.alpha = state.selectionMask.get();
    planes.width = rec.width;
    planes.height = rec.height;
    planes.posX = rec.posX;
    planes.posY = rec.posY;
    const SampleMaps maps =
        makeSampleMaps(state, planes, canvasLeft, canvasTop, region, zoomX, zoomY);

    auto maskAt = [&](int64_t canvasCol, int64_t canvasRow) -> uint8_t {
        const int64_t lc = canvasCol - planes.posX, lr = canvasRow + planes.posY;
        if (lc < 0 || lc >= planes.width || lr < 0 || lr >= planes.height) return 0;
        return planes.alpha[lr * planes.width + lc];
    };
    const bool keepOutlines = overlayMode == 2 && zoomX < 1.0f;
    for (int j = 0; j < h; ++j) {
        uint8_t* out = codes + size_t(j) * w;
        const int32_t lr = maps.layerRow[j];
        for (int i = 0; i < w; ++i) {
            uint8_t v = 0;
            if (lr >= 0 && maps.layerCol[i] >= 0)
                v = planes.alpha[int64_t(lr) * planes.width + maps.layerCol[i]];
            // Zoomed out, a one-pixel outline would fall between samples: look at every
            // mask byte since the previous sample.
            if (keepOutlines && v != 2 && i > 0 && j > 0 && j < h - 1) {
                const int c1 = maps.canvasCol[i], c0 = std::min(maps.canvasCol[i - 1] + 1, c1);
                const int r1 = maps.canvasRow[j], r0 = std::min(maps.canvasRow[j - 1] + 1, r1);
                for (int r = r0; r <= r1 && v != 2; ++r)
                    for (int c = c0; c <= c1; ++c)
                        if (maskAt(c, r) == 2) {
                            v = 2;
                            break;
                        }
            }
            out[i] = v;
        }
    }
}

PlaneBytes ZuGrim::RenderLayersToDib(const ImageState& state, int startLayer, int layerCount,
                                     int headLayer, const LayerPlaneSource* planeSource) {
    const int cw = state.canvasWidth, ch = state.canvasHeight;
    if (const char* error = PictureSizeError(cw, ch)) {
        SetLastError(error);
        return nullptr;
    }
    const size_t bytes = size_t(cw) * ch * 4;
    PlaneBytes flat = AllocateBytes(bytes);
    if (!flat) {
        SetLastError("not enough memory for the composite");
        return nullptr;
    }
    if (!CompositeCanvas(state, startLayer, layerCount, headLayer, flat.get(), planeSource))
        return nullptr;
    return flat;
}

bool ZuGrim::CompositeIntoLayer(ImageState& state, int startLayer, int layerCount, int headLayer,
                                const LayerPlaneSource* planeSource) {
    if (!isLayerSlot(startLayer)) return false;
    const int bits = state.bitsPerPixel;
    if (!isCanvasDepth(bits)) {
        SetLastError("unsupported canvas depth");
        return false;
    }
    PlaneBytes flat = RenderLayersToDib(state, startLayer, layerCount, headLayer, planeSource);
    if (!flat) return false;
    const int cw = state.canvasWidth, ch = state.canvasHeight;
    const int rowBytes = CalcRowBytes(bits, cw);
    const size_t colourBytes = size_t(rowBytes) * ch, pixels = size_t(cw) * ch;
    // Every new plane is in hand before the old ones go, so a failure changes nothing.
    PlaneBytes colour = AllocateBytes(colourBytes);
    PlaneBytes alpha = AllocateBytes(pixels);
    PlaneBytes effect = AllocateBytes(pixels);
    if (!colour || !alpha || !effect) {
        SetLastError("not enough memory for the composite");
        return false;
    }
    std::memset(colour.get(), 0, colourBytes);
    std::memset(effect.get(), 0, pixels);
    const bool indexed = state.paletteEntries != 0 && bits <= 8;
    for (int y = 0; y < ch; ++y) {
        const uint8_t* src = flat.get() + size_t(y) * cw * 4;
        uint8_t* row = colour.get() + size_t(y) * rowBytes;
        uint8_t* alphaRow = alpha.get() + size_t(y) * cw;
        for (int x = 0; x < cw; ++x, src += 4) {
            // The composite is premultiplied; the layer holds straight colour.
            const unsigned a = src[3];
            uint8_t bgr[3] = {0, 0, 0};
            if (a != 0)
                for (int k = 0; k < 3; ++k)
                    bgr[k] = static_cast<uint8_t>(std::min(255u, (src[k] * 255u + a / 2) / a));
            alphaRow[x] = static_cast<uint8_t>(a);
            if (indexed) {
                PutIndexInRows(row, bits, 0, x, 0,
                               FindCanvasPaletteIndexRGB(state, bgr[2], bgr[1], bgr[0]));
            } else if (bits >= 24) {
                uint8_t* d = row + size_t(x) * (bits / 8);
                d[0] = bgr[0];
                d[1] = bgr[1];
                d[2] = bgr[2];
                if (bits == 32) d[3] = static_cast<uint8_t>(a);
            }
        }
    }
    LayerRecord& rec = state.layers[startLayer];
    // A text or balloon layer's one-byte planes cannot hold the composite.
    if (IsTextKind(rec.kind)) rec.kind = kLayerRaster;
    rec.textBuffer.reset();
    rec.textLength = 0;
    SetLayerGeometry(rec, bits, cw, ch);
    rec.colourRows = std::move(colour);
    rec.alphaPlane = std::move(alpha);
    rec.effectPlane = std::move(effect);
    rec.posX = 0;
    rec.posY = 0;
    rec.hasPicture = 1;
    // The composite already carries them; kept, they would act twice.
    rec.transparency = 0;
    rec.shadowSize = 0;
    return true;
}

bool ZuGrim::RenderSavePicture(const ImageState& state, int startLayer, int layerCount,
                               int headLayer, std::vector<uint8_t>& out,
                               const LayerPlaneSource* planeSource) {
    if (const char* error = PictureSizeError(state.canvasWidth, state.canvasHeight)) {
        SetLastError(error);
        return false;
    }
    try {
        out.resize(size_t(state.canvasWidth) * state.canvasHeight * 4);
    } catch (const std::bad_alloc&) {
        SetLastError("not enough memory for the composite");
        return false;
    }
    if (CompositeCanvas(state, startLayer, layerCount, headLayer, out.data(), planeSource))
        return true;
    out.clear();
    return false;
}

void ZuGrim::BuildSelectionAnts(int mode, int width, int height, int stride, int period, int band,
                                const uint8_t* codes, uint8_t* out, int phase) {
    if (!codes || !out || width <= 0 || height <= 0 || period <= 0) return;
    const int half = period / 2;
    for (int row = 0; row < height; ++row) {
        const uint8_t* in = codes + size_t(row) * stride;
        uint8_t* o = out + size_t(row) * stride;
        const bool light = ((row % period) < band) != (phase != 0);
        int n = 0;
        for (int x = 0; x < width; ++x) {
            const uint8_t c = in[x];
            if (c == 1) {
                o[x] = 1;
                continue;
            }
            if (mode == 6 && c == 5) {
                o[x] = 5;
            } else if (c != 2) {
                n = 0;
                continue;
            }
            if (n > half) {
                n = -2 * half;
                continue;
            }
            ++n;
            if (n >= 0) o[x] = (mode == 6 || light) ? 12 : 11;
        }
    }
}

void ZuGrim::DrawSelectionOverlay(const ImageState& state, const DrawLayersParams& params,
                                  const RenderKey& key, const Rect& canvasArea,
                                  const CompositeTarget& target) {
    const int w = target.width, h = target.height;
    const int mode = params.overlayMode;
    if (!isLayerSlot(params.currentLayer) || w <= 0 || h <= 0) return;
    const size_t pixels = size_t(w) * h;
    if (!m_pOverlay || params.redrawFlag || !(key == m_overlayKey) || m_nOverlayWidth != w ||
        m_nOverlayHeight != h) {
        PlaneBytes scratch = AllocateBytes(pixels);
        PlaneBytes overlay = AllocateBytes(pixels);
        if (!scratch || !overlay) return;
        std::memset(overlay.get(), 0, pixels);
        CompositeLayerThroughMask(state, params.currentLayer, key.canvasLeft, key.canvasTop,
                                  key.region, key.zoomX, key.zoomY, mode, scratch.get());
        for (int j = 0; j < h; ++j) {
            const uint8_t* s = scratch.get() + size_t(j) * w;
            uint8_t* o = overlay.get() + size_t(j) * w;
            for (int i = 0; i < w; ++i) {
                int c = s[i];
                if (mode == 2 || mode == 6) {
                    if (c == 2 || c == 5) o[i] = static_cast<uint8_t>(c);
                    continue;
                }
                int r = i + 1 < w ? s[i + 1] : c;
                int u = j + 1 < h ? s[i + size_t(w)] : c;
                // The canvas's edge, not the region's: a partial paint must not draw an
                // outline through the middle of a selection.
                const int64_t viewX = int64_t(key.region.left) + i,
                              viewY = int64_t(key.region.bottom) - 1 - j;
                const bool border =
                    viewX == canvasArea.left || viewX == int64_t(canvasArea.right) - 1 ||
                    viewY == canvasArea.top || viewY == int64_t(canvasArea.bottom) - 1;
                if (border && c == 1) {
                    // A selection reaching the canvas's edge gets its outline there.
                    c = 0;
                    r = u = 1;
                } else if (c == 2) {
                    c = 0;
                }
                if (r == 2) r = 0;
                if (u == 2) u = 0;
                if (c != r || c != u) o[i] = 2;
                if (params.selectionTone && c != 1 && o[i] != 2) o[i] = 1;
            }
        }
        m_pOverlay = std::move(overlay);
        m_nOverlayWidth = w;
        m_nOverlayHeight = h;
        m_overlayKey = key;
    }

    PlaneBytes ants = AllocateBytes(pixels);
    if (!ants) return;
    std::memset(ants.get(), 0, pixels);
    if (mode == 6)
        BuildSelectionAnts(mode, w, h, w, 1, 0, m_pOverlay.get(), ants.get(), params.antsPhase);
    else
        BuildSelectionAnts(mode, w, h, w, kAntsRowPeriod, 3, m_pOverlay.get(), ants.get(),
                           params.antsPhase);

    uint8_t dark[3] = {0, 0, 0}, light[3] = {255, 255, 255}, point[3];
    const ColorRef line = params.pathLineColour, pt = params.pathPointColour;
    point[0] = static_cast<uint8_t>(pt >> 16);
    point[1] = static_cast<uint8_t>(pt >> 8);
    point[2] = static_cast<uint8_t>(pt);
    if (mode == 6) {
        light[0] = static_cast<uint8_t>(line >> 16);
        light[1] = static_cast<uint8_t>(line >> 8);
        light[2] = static_cast<uint8_t>(line);
        // The contrast colour, except where it would be too close to the line colour.
        for (int k = 0; k < 3; ++k) {
            const int inverse = 255 - light[k];
            dark[k] = std::abs(inverse - light[k]) < 30 ? 0 : static_cast<uint8_t>(inverse);
        }
    }
    for (int j = 0; j < h; ++j) {
        const uint8_t* a = ants.get() + size_t(j) * w;
        uint8_t* d = target.RowAt(j);
        for (int i = 0; i < w; ++i, d += 4) {
            const uint8_t* colour = nullptr;
            switch (a[i]) {
            case 11:
                colour = dark;
                break;
            case 12:
                colour = light;
                break;
            case 5:
                colour = point;
                break;
            case 1:
                if (params.selectionTone) d[1] = d[2] = d[0];
                continue;
            default:
                continue;
            }
            d[0] = colour[0];
            d[1] = colour[1];
            d[2] = colour[2];
            d[3] = 255;
        }
    }
}

void ZuGrim::DrawGrid(const Rect& gridArea, const Rect& region, const CompositeTarget& target,
                      ColorRef colour, int gap) {
    if (gap <= 0 || !target.bottomRow) return;
    const uint8_t b = static_cast<uint8_t>(colour >> 16), g = static_cast<uint8_t>(colour >> 8),
                  r = static_cast<uint8_t>(colour);
    // Rows count from the grid area's bottom, columns from its left, as when the whole
    // scaled canvas is one buffer, so every part of it shows the same lines.
    const int64_t rowPhase = gridArea.top % gap, colPhase = gridArea.left % gap;
    auto put = [&](uint8_t* d) {
        d[0] = b;
        d[1] = g;
        d[2] = r;
        d[3] = 255;
    };
    std::vector<int> columns;
    for (int i = 0; i < target.width; ++i) {
        const int64_t full = int64_t(region.left) + i - gridArea.left;
        if (full >= colPhase && (full - colPhase) % gap == 0) columns.push_back(i);
    }
    for (int j = 0; j < target.height; ++j) {
        uint8_t* row = target.RowAt(j);
        const int64_t viewY = int64_t(region.bottom) - 1 - j;
        const int64_t full = int64_t(gridArea.bottom) - 1 - viewY;
        if (full >= rowPhase && (full - rowPhase) % gap == 0) {
            for (int i = 0; i < target.width; ++i)
                put(row + size_t(i) * 4);
        } else {
            for (int i : columns)
                put(row + size_t(i) * 4);
        }
    }
}

void ZuGrim::DrawLayers(ImageState& state, Surface& surface, const DrawLayersParams& params) {
    const int cw = state.canvasWidth, ch = state.canvasHeight;
    if (cw <= 0 || ch <= 0) return;
    // Without layer effects the records' own planes, shadowed or not.
    static const LayerPlaneSource ownPlanes = [](const ImageState& s, int layer) {
        return RecordPlanes(s, layer);
    };
    DrawLayersParams p = params;
    if (!p.planeSource && !p.layerEffects) p.planeSource = &ownPlanes;

    // Composite requests of the document: no drawing, and the render cache stays. This entry
    // point has no result: a caller that must know of a failure calls the two routines itself,
    // as the document does (the picture for saving is empty after one, too).
    if (p.requestType == 1 || p.requestType == 2) {
        (void)CompositeIntoLayer(state, p.startLayer, p.layerCount, p.headLayer, p.planeSource);
        return;
    }
    if (p.requestType == 3) {
        if (p.compositeBuffer)
            (void)RenderSavePicture(state, p.startLayer, p.layerCount, p.headLayer,
                                    *p.compositeBuffer, p.planeSource);
        return;
    }

    const Rect surfaceClip = surface.ClipRect();
    const Point origin = p.surfaceOrigin;
    const Rect clip{surfaceClip.left + origin.x, surfaceClip.top + origin.y,
                    surfaceClip.right + origin.x, surfaceClip.bottom + origin.y};
    const int64_t viewW = int64_t(p.view.right) - p.view.left,
                  viewH = int64_t(p.view.bottom) - p.view.top;
    double zoomX = p.zoomX, zoomY = p.zoomY;
    int64_t scaledW, scaledH;
    if (p.stretchToWindow) {
        zoomX = double(viewW) / cw;
        zoomY = double(viewH) / ch;
        scaledW = viewW;
        scaledH = viewH;
    } else {
        scaledW = static_cast<int64_t>(cw * zoomX);
        scaledH = static_cast<int64_t>(ch * zoomY);
    }
    if (!(zoomX > 0) || !(zoomY > 0) || scaledW <= 0 || scaledH <= 0) return;
    const int canvasLeft = std::max(0, static_cast<int>((double(viewW) - zoomX * cw) * 0.5));
    const int canvasTop = std::max(0, static_cast<int>((double(viewH) - zoomY * ch) * 0.5));
    const int64_t fullRight = std::min<int64_t>(INT32_MAX, canvasLeft + scaledW);
    const int64_t fullBottom = std::min<int64_t>(INT32_MAX, canvasTop + scaledH);
    const Rect full{canvasLeft, canvasTop, static_cast<int32_t>(fullRight),
                    static_cast<int32_t>(fullBottom)};
    // Only the part that can reach the surface is composited, grid or not: the grid keeps
    // its phase from the whole canvas. The save overlay renders the whole canvas.
    const Rect region = p.overlayMode == 3 ? full : IntersectRect(full, clip);
    if (region.IsEmpty()) return;

    Surface buffer(region.Width(), region.Height());
    if (buffer.IsEmpty()) return;
    const int w = buffer.Width(), h = buffer.Height();
    const CompositeTarget target{buffer.Bytes() + ptrdiff_t(h - 1) * buffer.StrideBytes(),
                                 -ptrdiff_t(buffer.StrideBytes()), w, h};
    const RenderKey key{region, canvasLeft, canvasTop, static_cast<float>(zoomX),
                        static_cast<float>(zoomY)};
    const size_t rowBytes = size_t(w) * 4;

    // The document asks for a redraw after changes that name no layer: the caches are
    // stale, and this paint composites every layer.
    if (p.redrawFlag) state.MarkChanged();
    bool fresh = true;
    if (p.overlayMode != 0 && !p.redrawFlag && m_pRenderCache && key == m_renderCacheKey &&
        m_nRenderCacheWidth == w && m_nRenderCacheHeight == h) {
        for (int j = 0; j < h; ++j)
            std::memcpy(target.RowAt(j), m_pRenderCache.get() + j * rowBytes, rowBytes);
        fresh = false;
    } else if (p.compositeCache && !p.redrawFlag && !params.planeSource && p.layerCount <= 0 &&
               CompositeThroughCache(state, *p.compositeCache, p.startLayer, p.currentLayer,
                                     p.headLayer, canvasLeft, canvasTop,
                                     IntersectRect(p.cacheArea, full), region, target,
                                     static_cast<float>(zoomX), static_cast<float>(zoomY),
                                     p.layerEffects, p.planeSource)) {
    } else {
        CompositeLayerList(state, p.startLayer, p.layerCount, canvasLeft, canvasTop, region, target,
                           static_cast<float>(zoomX), static_cast<float>(zoomY), p.headLayer,
                           p.planeSource);
    }
    if (p.overlayMode != 0 && p.overlayMode != 3) {
        DrawSelectionOverlay(state, p, key, full, target);
    }
    if (p.drawToScreen) {
        if (p.gridGap > 0) DrawGrid(full, region, target, p.gridColour, p.gridGap);
        surface.BlendOver(region.left - origin.x, region.top - origin.y, buffer);
    }
    // A fresh composite is as good as one after a redraw: keep it for the next blink.
    if (p.overlayMode != 0 && (p.redrawFlag || fresh)) {
        PlaneBytes cache = AllocateBytes(rowBytes * h);
        if (cache) {
            for (int j = 0; j < h; ++j)
                std::memcpy(cache.get() + j * rowBytes, target.RowAt(j), rowBytes);
            m_pRenderCache = std::move(cache);
            m_nRenderCacheWidth = w;
            m_nRenderCacheHeight = h;
            m_renderCacheKey = key;
        }
    }
}
