#include "image/PackedIndex.h"
#include "image/RowPool.h"
#include "image/ZuGrim.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr double kRadiansPerDegree = 0.01745328888888889;

// The planes of a layer that the shadow reads: alpha and effect plane of its full size.
struct ShadowPlanes {
    const LayerRecord* rec = nullptr;
    const uint8_t* alpha = nullptr;
    int width = 0;
    int height = 0;
};

ShadowPlanes shadowPlanesOf(const ImageState& state, int layer) {
    ShadowPlanes p;
    if (layer < 0 || layer >= kMaxLayers) return p;
    const LayerRecord& r = state.layers[layer];
    if (r.width <= 0 || r.height <= 0 || !r.alphaPlane || !r.effectPlane) return p;
    if (int64_t(r.alphaBytes) < int64_t(r.width) * r.height) return p;
    p.rec = &r;
    p.alpha = r.alphaPlane.get();
    p.width = r.width;
    p.height = r.height;
    return p;
}

int truncateToInt(double v, int fallback) {
    if (std::isnan(v)) return fallback;
    if (v <= double(INT_MIN)) return INT_MIN;
    if (v >= double(INT_MAX)) return INT_MAX;
    return static_cast<int>(v);
}

// The direction toward the casting part of the layer, once per angle.
struct Direction {
    double cosine = 1;
    double sine = 0;
    explicit Direction(double angle) {
        if (angle < 0) angle += 360;
        const double a = angle * kRadiansPerDegree;
        cosine = std::cos(a);
        sine = std::sin(a);
    }
    Point At(int cx, int cy, int rx, int ry) const { return Point{X(cx, rx), Y(cy, ry)}; }
    int X(int cx, int rx) const { return truncateToInt(cosine * rx + cx, cx); }
    int Y(int cy, int ry) const { return truncateToInt(-sine * ry + cy, cy); }
};

// trunc(sum of the 3 x 3 alpha block around (cx, cy) / 9), alpha 0 outside the layer.
int meanOfBlock(const ShadowPlanes& p, int cx, int cy) {
    int sum = 0;
    for (int64_t y = int64_t(cy) - 1; y <= int64_t(cy) + 1; ++y) {
        if (y < 0 || y >= p.height) continue;
        const uint8_t* row = p.alpha + y * p.width;
        for (int64_t x = int64_t(cx) - 1; x <= int64_t(cx) + 1; ++x)
            if (x >= 0 && x < p.width) sum += row[x];
    }
    return sum / 9;
}

uint8_t shadowValue(int mean, int64_t windowSum, float strength, float softness, int mode) {
    const float strengthHere = float(mean) / 255.0f * strength;
    const float w = float(windowSum) / 255.0f;
    const float cover = std::min(1.0f, w / softness);
    float v = 255.0f * cover * strengthHere;
    if (!(v > 0)) v = 0;
    if (v > 255) v = 255;
    const int value = static_cast<int>(v);
    return static_cast<uint8_t>(mode == 1 ? 255 - value : value);
}

// Paints the shadow colour into one pixel of the colour copy as a size-1 dab would.
void paintShadowPixel(const ImageState& state, const LayerRecord& r, uint8_t* row, int x,
                      RgbValue colour) {
    if (IsTextKind(r.kind)) {
        row[x] = 255;
    } else if (state.paletteEntries != 0) {
        WritePackedIndex(row, state.bitsPerPixel, x, ZuGrim::FindCanvasPaletteIndex(state, colour));
    } else {
        uint8_t* p = row + int64_t(x) * 3;
        p[0] = static_cast<uint8_t>(colour);
        p[1] = static_cast<uint8_t>(colour >> 8);
        p[2] = static_cast<uint8_t>(colour >> 16);
    }
}

// Whether the layer's colour rows can take the shadow colour at every pixel.
bool colourRowsFit(const ImageState& state, const LayerRecord& r) {
    if (!r.colourRows || r.rowBytes <= 0) return false;
    int bits = 8;
    if (!IsTextKind(r.kind)) {
        bits = state.bitsPerPixel;
        const bool indexed = state.paletteEntries != 0 && (bits == 1 || bits == 4 || bits == 8);
        if (!indexed && bits != 24) return false;
    }
    const int64_t need = (int64_t(bits) * r.width + 7) / 8;
    return r.rowBytes >= need && int64_t(r.colourBytes) >= int64_t(r.rowBytes) * r.height;
}

} // namespace

float ZuGrim::ShadowStrengthFactor(const LayerRecord& layer) {
    if (layer.shadowStrength > 100) return 1.0f;
    return float(2 * layer.shadowStrength + 55) / 255.0f;
}

float ZuGrim::ShadowSoftnessDivisor(const LayerRecord& layer, int size) {
    // From a file the softness is any int32; below -155 the divisor would reach 0.
    const int softness = std::clamp<int32_t>(layer.shadowSoftness, 0, 255);
    return float(softness + 155) / 255.0f * float(size) * float(size) * 3.0f;
}

int ZuGrim::SampleShadow(const ImageState& state, int layer, int x, int y, int mode, int size,
                         float strength, float softness, double angle) {
    if (size < 1) return 0;
    const ShadowPlanes p = shadowPlanesOf(state, layer);
    if (!p.rec) return 0;
    const Point o = Direction(angle).At(x, y, size, size);
    int64_t sum = 0;
    const int64_t x0 = std::max<int64_t>(0, int64_t(x) - size);
    const int64_t x1 = std::min<int64_t>(p.width, int64_t(x) + size);
    const int64_t y0 = std::max<int64_t>(0, int64_t(y) - size);
    const int64_t y1 = std::min<int64_t>(p.height, int64_t(y) + size);
    for (int64_t j = y0; j < y1; ++j) {
        const uint8_t* row = p.alpha + j * p.width;
        for (int64_t i = x0; i < x1; ++i)
            sum += row[i];
    }
    return shadowValue(meanOfBlock(p, o.x, o.y), sum, strength, softness, mode);
}

bool ZuGrim::BuildLayerEffectMask(ImageState& state, int layer, int size, double angle) {
    const ShadowPlanes p = shadowPlanesOf(state, layer);
    if (size < 1 || !p.rec) return true;
    const float strength = ShadowStrengthFactor(*p.rec);
    const float softness = ShadowSoftnessDivisor(*p.rec, size);
    const Direction direction(angle);
    const int w = p.width, h = p.height;
    uint8_t* effect = state.layers[layer].effectPlane.get();

    // Window sums from column sums over the window's rows, moved one row at a time, and
    // their prefix along the row: the same integers as the direct loop in O(1) a pixel.
    // Each band of rows starts its column sums afresh, so the bands run at once on the row
    // pool; progress goes out from the caller's thread, at each row it starts.
    // The casting point's column of each column, worked out once rather than at each row.
    std::vector<int> castX;
    try {
        castX.resize(size_t(w));
    } catch (const std::bad_alloc&) {
        SetLastError("can't allocate memory");
        return false;
    }
    for (int x = 0; x < w; ++x)
        castX[size_t(x)] = direction.X(x, size);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> rowsStarted{0};
    auto band = [&](int first, int last) {
        std::vector<int32_t> columns(size_t(w), 0);
        std::vector<int64_t> prefix(size_t(w) + 1, 0);
        auto addRow = [&](int64_t row, int sign) {
            if (row < 0 || row >= h) return;
            const uint8_t* a = p.alpha + row * w;
            for (int x = 0; x < w; ++x)
                columns[size_t(x)] += sign * a[x];
        };
        // The sums as the row before the band left them.
        for (int64_t row = std::max<int64_t>(0, int64_t(first) - size - 1);
             row <= std::min<int64_t>(int64_t(first) + size - 2, h - 1); ++row)
            addRow(row, 1);
        for (int y = first; y < last; ++y) {
            const int started = rowsStarted.fetch_add(1);
            if (std::this_thread::get_id() == caller)
                ReportProgress(int(100 * int64_t(started) / h));
            addRow(int64_t(y) + size - 1, 1);
            addRow(int64_t(y) - size - 1, -1);
            const uint8_t* a = p.alpha + int64_t(y) * w;
            bool any = false;
            for (int x = 0; x < w && !any; ++x)
                any = a[x] <= 180;
            if (!any) continue;
            for (int x = 0; x < w; ++x)
                prefix[size_t(x) + 1] = prefix[size_t(x)] + columns[size_t(x)];
            uint8_t* out = effect + int64_t(y) * w;
            const int castY = direction.Y(y, size);
            for (int x = 0; x < w; ++x) {
                if (a[x] > 180) continue;
                const int64_t lo = std::max<int64_t>(0, int64_t(x) - size);
                const int64_t hi = std::min<int64_t>(w, int64_t(x) + size);
                const int64_t sum = hi > lo ? prefix[size_t(hi)] - prefix[size_t(lo)] : 0;
                out[x] = shadowValue(meanOfBlock(p, castX[size_t(x)], castY), sum, strength,
                                     softness, 2);
            }
        }
    };
    // A band's fresh start costs its window's rows, so bands hold several windows.
    const int minRows = int(std::clamp<int64_t>(4 * int64_t(size), 64, std::max(h, 64)));
    try {
        RowPool::Shared().Run(h, minRows, band);
    } catch (const std::bad_alloc&) {
        SetLastError("can't allocate memory");
        ReportProgress(0);
        return false;
    }
    ReportProgress(0);
    return true;
}

void ZuGrim::FillEffectSquare(int x, int y, int value, int size, ImageState& state, int layer) {
    if (size <= 0) return;
    const int64_t farX = int64_t(x) + size - 1, farY = int64_t(y) + size - 1;
    if (farX > INT_MAX || farY > INT_MAX || !IsInsideLayer(state, layer, int(farX), int(farY)))
        return;
    const uint8_t v = static_cast<uint8_t>(std::clamp(value, 0, 255));
    for (int j = std::max(y, 0); j < y + size; ++j)
        for (int i = std::max(x, 0); i < x + size; ++i)
            SetEffectValue(state, layer, i, j, v);
}

bool ZuGrim::ClearLayerEffectMask(ImageState& state, int layer) {
    const ShadowPlanes p = shadowPlanesOf(state, layer);
    if (p.rec) ZeroBytes(state.layers[layer].effectPlane.get(), size_t(p.width) * p.height);
    return true;
}

bool ZuGrim::ApplyLayerEffectMaskRows(const ImageState& state, int layer, uint8_t* colourCopy,
                                      uint8_t* alphaCopy, int y0, int y1) {
    const ShadowPlanes p = shadowPlanesOf(state, layer);
    if (!p.rec || p.rec->shadowSize == 0 || !alphaCopy) return false;
    const LayerRecord& r = *p.rec;
    const bool colourToo = colourCopy && colourRowsFit(state, r);
    if (!colourToo && !IsTextKind(r.kind)) return false;
    const bool hideUnshadowed = std::clamp<int32_t>(r.shadowSoftness, 0, 255) == 255;
    const uint8_t* effect = r.effectPlane.get();
    // The copy is drawn for every shadowed layer while the selection mask belongs to the
    // current one, so no mask limits it.
    for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y) {
        const uint8_t* e = effect + int64_t(y) * p.width;
        const uint8_t* a = p.alpha + int64_t(y) * p.width;
        uint8_t* alphaOut = alphaCopy + int64_t(y) * p.width;
        uint8_t* row = colourToo ? colourCopy + int64_t(y) * r.rowBytes : nullptr;
        for (int x = 0; x < p.width; ++x) {
            if (e[x] == 0 && !(a[x] != 0 && hideUnshadowed)) continue;
            if (row) paintShadowPixel(state, r, row, x, r.shadowColour);
            alphaOut[x] = e[x];
        }
    }
    return true;
}

namespace {

// Copies of one shadowed layer's planes, at least of the sizes recorded.
struct ShadowBuffers {
    PlaneBytes colour;
    PlaneBytes alpha;
    size_t colourSize = 0;
    size_t alphaSize = 0;

    bool Reserve(size_t colourBytes, size_t alphaBytes) {
        if (colourSize < colourBytes) {
            colour = AllocateBytes(colourBytes);
            colourSize = colour ? colourBytes : 0;
        }
        if (alphaSize < alphaBytes) {
            alpha = AllocateBytes(alphaBytes);
            alphaSize = alpha ? alphaBytes : 0;
        }
        return colourSize >= colourBytes && alphaSize >= alphaBytes;
    }
};

// The buffers of the last plane source that ended on this thread, taken by the next one:
// the paint after a paint writes into pages the system has already given.
thread_local ShadowBuffers t_spareShadowBuffers;

} // namespace

ZuGrim::LayerPlaneSource ZuGrim::ShadowPlaneSource() {
    // The copies of the layer last asked for; their rows are filled when first read.
    struct Copies {
        ShadowBuffers buffers = std::move(t_spareShadowBuffers);
        std::vector<uint8_t> ready;
        const ImageState* state = nullptr;
        int layer = -1;
        bool withColour = false;

        ~Copies() { t_spareShadowBuffers = std::move(buffers); }

        void prepare(int y) {
            if (y < 0 || size_t(y) >= ready.size() || ready[size_t(y)]) return;
            ready[size_t(y)] = 1;
            const LayerRecord& r = state->layers[layer];
            uint8_t* colour = withColour ? buffers.colour.get() : nullptr;
            std::memcpy(buffers.alpha.get() + int64_t(y) * r.width,
                        r.alphaPlane.get() + int64_t(y) * r.width, size_t(r.width));
            const int64_t start = int64_t(y) * r.rowBytes;
            if (colour && start < r.colourBytes)
                std::memcpy(colour + start, r.colourRows.get() + start,
                            size_t(std::min<int64_t>(r.rowBytes, r.colourBytes - start)));
            // The source checked the layer's shadow and planes before it handed out the copies.
            (void)ApplyLayerEffectMaskRows(*state, layer, colour, buffers.alpha.get(), y, y + 1);
        }
    };
    auto copies = std::make_shared<Copies>();
    return [copies](const ImageState& state, int layer) {
        LayerPlanes planes = RecordPlanes(state, layer);
        if (!planes.alpha) return planes;
        const LayerRecord& r = state.layers[layer];
        if (r.visible != 1 || r.shadowSize == 0 || !r.effectPlane) return planes;
        const bool withColour = r.colourRows && r.colourBytes > 0;
        const bool colourFits = withColour && colourRowsFit(state, r);
        // Drawn without its shadow when the shadow cannot be painted, as a whole copy would be.
        if (!shadowPlanesOf(state, layer).rec || (!colourFits && !IsTextKind(r.kind)))
            return planes;
        Copies& c = *copies;
        if (!c.buffers.Reserve(withColour ? size_t(r.colourBytes) : 0, size_t(r.alphaBytes)))
            return planes;
        try {
            c.ready.assign(size_t(r.height), 0);
        } catch (const std::bad_alloc&) {
            return planes;
        }
        c.state = &state;
        c.layer = layer;
        c.withColour = withColour;
        if (withColour) planes.colourRows = c.buffers.colour.get();
        planes.alpha = c.buffers.alpha.get();
        planes.prepareRow = [copies](int y) { copies->prepare(y); };
        return planes;
    };
}
