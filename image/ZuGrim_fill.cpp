/*
 * Area tools for a layer: a tolerance flood fill, a magic wand, the filling of a drawn outline,
 * selection by colour, and bounding boxes of the mask and alpha planes. Colours come through
 * LayerColourReader, and growArea spreads from a seed over a plane of taken bytes, using a join
 * test supplied by the tool. FloodFill collects its area in a private plane and paints only
 * afterwards, while MagicWand lets growArea write straight into the caller's mask.
 * FillSelectionOutline has FindOutlineSeed pick a starting point before it changes the mask, in
 * which 2 is outline and 1 is filled.
 */
#include "image/ZuGrim.h"

#include "image/EffectPixels.h"
#include "image/PackedIndex.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr const char* kNoMemory = "can't allocate memory";

// Null for an index outside 0 .. kMaxLayers - 1, so callers test the pointer instead of the index.
LayerRecord* layerOf(ImageState& state, int layer) {
    return layer >= 0 && layer < kMaxLayers ? &state.layers[layer] : nullptr;
}

// False for every point when the layer has no width or height, so a seed that passes also proves
// the layer is not empty.
bool inside(const LayerRecord& r, int x, int y) {
    return x >= 0 && y >= 0 && x < r.width && y < r.height;
}

// Sum of the three channel differences, 0 to 765, with the top byte ignored: channels 10, 20, 30
// against 12, 15, 30 give 2 + 5 + 0 = 7.
int colourDistance(RgbValue a, RgbValue b) {
    return std::abs(int(a & 0xFF) - int(b & 0xFF)) +
           std::abs(int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF)) +
           std::abs(int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF));
}

// The product is formed in 64 bits, because two int sides can overflow an int; a layer without
// area counts 0.
int64_t pixelCount(const LayerRecord& r) {
    return r.width > 0 && r.height > 0 ? int64_t(r.width) * r.height : 0;
}

// The layer's alpha plane when it holds every pixel; a missing one reads as transparent.
const uint8_t* alphaPlaneOf(const LayerRecord& r) {
    return r.alphaPlane && r.alphaBytes >= pixelCount(r) ? r.alphaPlane.get() : nullptr;
}

// Layer colours as ZuGrim::GetLayerPixelColor gives them (top byte dropped), read straight
// from the rows on 24-bit and indexed canvases.
class LayerColourReader {
public:
    LayerColourReader(const ZuGrim& engine, const ImageState& state, int layer)
        : m_engine(engine), m_state(state), m_layer(layer) {
        const LayerRecord& r = state.layers[layer];
        const int bits = state.bitsPerPixel;
        // Both direct modes index the rows without further checks, so the buffer must hold
        // rowBytes for every row before either is chosen.
        const bool rowsHeld = r.colourRows && r.rowBytes > 0 &&
                              int64_t(r.colourBytes) >= int64_t(r.rowBytes) * r.height;
        m_rowBytes = r.rowBytes;
        // Text kinds are tested first: their colour is the one text colour at every pixel,
        // whatever the canvas depth.
        if (IsTextKind(r.kind)) {
            m_mode = Mode::Constant;
            m_constant = r.textColour & 0xFFFFFF;
        } else if (bits == 24 && rowsHeld && r.rowBytes >= int64_t(r.width) * 3) {
            m_mode = Mode::Direct;
            m_rows = r.colourRows.get();
        } else if ((bits == 1 || bits == 4 || bits == 8) && rowsHeld &&
                   r.rowBytes >= (int64_t(r.width) * bits + 7) / 8) {
            m_mode = Mode::Indexed;
            m_rows = r.colourRows.get();
            m_bits = bits;
            // At most 256 entries are copied, the size of m_palette. Slots beyond the palette's
            // own count keep 0, so an index without an entry reads as black.
            const int entries = state.palette ? std::min(state.paletteEntries, 256) : 0;
            for (int i = 0; i < entries; ++i) {
                const RgbQuad& q = state.palette[i];
                m_palette[i] = MakeRgbValue(q.rgbRed, q.rgbGreen, q.rgbBlue);
            }
        }
    }

    // The 24-bit rows when colours are read straight from them, else null.
    const uint8_t* DirectRows() const { return m_mode == Mode::Direct ? m_rows : nullptr; }
    int RowBytes() const { return m_rowBytes; }

    // (x, y) lies inside the layer.
    RgbValue At(int x, int y) const {
        switch (m_mode) {
        case Mode::Direct: {
            const uint8_t* p = m_rows + int64_t(y) * m_rowBytes + int64_t(x) * 3;
            return RgbValue(p[0]) | (RgbValue(p[1]) << 8) | (RgbValue(p[2]) << 16);
        }
        case Mode::Indexed:
            return m_palette[ReadPackedIndex(m_rows + int64_t(y) * m_rowBytes, m_bits, x)];
        case Mode::Constant:
            return m_constant;
        // Whatever the constructor could not match to a faster mode, such as another depth or rows
        // that are too short, goes through the engine pixel by pixel.
        case Mode::Engine:
            break;
        }
        return m_engine.GetLayerPixelColor(m_state, m_layer, x, y) & 0xFFFFFF;
    }

private:
    enum class Mode { Engine, Direct, Indexed, Constant };
    const ZuGrim& m_engine;
    const ImageState& m_state;
    int m_layer;
    Mode m_mode = Mode::Engine;
    // Points into the layer's own rows and is not a copy, so the reader must not be used after
    // colourRows is replaced or freed.
    const uint8_t* m_rows = nullptr;
    int m_rowBytes = 0;
    int m_bits = 0;
    RgbValue m_constant = 0;
    std::array<RgbValue, 256> m_palette{};
};

// Calls body with the fastest colour reader the layer allows: a function of (x, y).
template <class Body> void withColourReader(const LayerColourReader& colours, Body body) {
    if (const uint8_t* rows = colours.DirectRows()) {
        const int rowBytes = colours.RowBytes();
        // The row pointer and stride are captured by value, so the inner loops of a fill skip the
        // mode switch that At makes for each pixel. The byte order must stay the same as in At.
        body([rows, rowBytes](int x, int y) {
            const uint8_t* p = rows + int64_t(y) * rowBytes + int64_t(x) * 3;
            return RgbValue(p[0]) | (RgbValue(p[1]) << 8) | (RgbValue(p[2]) << 16);
        });
    } else {
        body([&colours](int x, int y) { return colours.At(x, y); });
    }
}

// A run of one row already taken by a fill, not yet grown sideways or offered to the rows
// beside it.
struct Span {
    // left and right are both inclusive, so a single pixel has left equal to right.
    int32_t y;
    int32_t left;
    int32_t right;
};

// The first column from `from` up to `to` + 1 whose byte is 0; the row above or below a
// run is mostly taken already, so it is passed over eight bytes at a time.
int skipTaken(const uint8_t* row, int from, int to) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    int i = from;
    // The bound keeps the eight-byte read within column `to`; the last few columns are left to the
    // byte loop below.
    while (i + 8 <= to + 1) {
        uint64_t v;
        std::memcpy(&v, row + i, 8);
        // Non-zero exactly when one of the eight bytes is 0: subtracting 1 from a zero byte sets
        // its top bit, and ~v discards bytes whose top bit was already set. The byte loop then
        // finds which one it is.
        if (((v - ones) & ~v & (ones << 7)) != 0) break;
        i += 8;
    }
    while (i <= to && row[i])
        ++i;
    return i;
}

// Marks, in taken (one byte per layer pixel), the area around the seed whose pixels pass
// joins(x, y) and are not yet taken; 8-connected rows also join across corners. The seed
// itself must already be taken. Each pixel is taken once; runs of a row share one stack
// entry, and each finished run goes to onRun(y, left, right). Throws std::bad_alloc when
// the stack cannot grow.
template <class Joins, class OnRun>
void growArea(int width, int height, int seedX, int seedY, bool eightConnected, uint8_t* taken,
              Joins joins, OnRun onRun) {
    std::vector<Span> stack;
    stack.push_back(Span{seedY, seedX, seedX});
    // With corners joined, a run over columns 3 .. 5 looks at columns 2 .. 6 of the rows beside
    // it; without them it looks at 3 .. 5.
    const int reach = eightConnected ? 1 : 0;
    while (!stack.empty()) {
        const Span s = stack.back();
        stack.pop_back();
        uint8_t* row = taken + int64_t(s.y) * width;
        // A stacked run was cut off at the reach of the run that found it, so it is widened here,
        // before its own neighbours are searched.
        int left = s.left;
        while (left > 0 && !row[left - 1] && joins(left - 1, s.y))
            row[--left] = 1;
        int right = s.right;
        while (right < width - 1 && !row[right + 1] && joins(right + 1, s.y))
            row[++right] = 1;
        onRun(s.y, left, right);
        for (const int y : {s.y - 1, s.y + 1}) {
            if (y < 0 || y >= height) continue;
            uint8_t* next = taken + int64_t(y) * width;
            const int to = std::min(width - 1, right + reach);
            for (int i = std::max(0, left - reach); i <= to; ++i) {
                if (next[i]) {
                    // skipTaken returns the next free column or to + 1; the 1 is taken off because
                    // the loop's ++i adds it back.
                    i = skipTaken(next, i, to) - 1;
                    continue;
                }
                if (!joins(i, y)) continue;
                const int start = i;
                // Pixels are marked before the run is stacked, not when it is popped, so no other
                // run can stack them a second time.
                next[i] = 1;
                while (i < to && !next[i + 1] && joins(i + 1, y))
                    next[++i] = 1;
                stack.push_back(Span{y, start, i});
            }
        }
    }
}

// The selection mask bytes of row y that ZuGrim::GetMaskValue would read for columns
// 0 .. count - 1; count is 0 where the mask does not reach the row.
const uint8_t* maskRow(const ImageState& state, int y, int width, int& count) {
    count = 0;
    if (!state.selectionMask || y >= state.maskHeight || state.maskWidth <= 0) return nullptr;
    const int64_t start = int64_t(y) * state.maskWidth;
    // A buffer shorter than its stated size yields a partial row: with maskWidth 100 and maskBytes
    // 250, row 2 starts at 200 and has 50 columns left. Further down this goes negative and is
    // clamped to 0, so the returned pointer may be read only below count.
    const int64_t held = std::min<int64_t>(state.maskWidth, int64_t(state.maskBytes) - start);
    count = static_cast<int>(std::clamp<int64_t>(held, 0, width));
    return state.selectionMask.get() + start;
}

// The layer's planes match the mask it is to mark.
bool maskFitsLayer(const ImageState& state, const LayerRecord& r) {
    // Equal widths let one offset, y * width + x, address both the mask and the layer's planes.
    return state.selectionMask && r.width > 0 && r.height > 0 && r.width == state.maskWidth &&
           r.height == state.maskHeight && state.maskBytes >= pixelCount(r);
}

} // namespace

// ---- Paint bucket

bool ZuGrim::FloodFill(int x, int y, ColorRef colour, ImageState& state, int layer, int tolerance,
                       int spread) {
    LayerRecord* rec = layerOf(state, layer);
    // A click outside the layer is no error: nothing is painted and the result is still true.
    if (!rec || !inside(*rec, x, y)) return true;
    LayerRecord& r = *rec;
    const int width = r.width;
    const int64_t pixels = pixelCount(r);
    PlaneBytes taken = AllocateBytes(static_cast<size_t>(pixels));
    if (!taken) {
        SetLastError(kNoMemory);
        return false;
    }
    std::memset(taken.get(), 0, static_cast<size_t>(pixels));
    // growArea does not mark the seed itself, and with no tolerance this is the one pixel that
    // gets painted.
    taken[int64_t(y) * width + x] = 1;

    const LayerColourReader colours(*this, state, layer);
    const uint8_t* alpha = alphaPlaneOf(r);
    const RgbValue seed = colours.At(x, y);
    const RgbValue paint = RGBToRGBQuad(colour);
    uint8_t* layerAlpha = r.alphaPlane && r.alphaBytes >= pixels ? r.alphaPlane.get() : nullptr;
    // The row-wise path writes bytes without going through PaintDab, so each plane it touches is
    // checked for size here. The work rows share the layer's rowBytes as their stride.
    const bool direct =
        spread <= 0 && !IsTextKind(r.kind) && state.bitsPerPixel == 24 && layerAlpha &&
        state.workColour && state.workAlpha && r.rowBytes >= int64_t(width) * 3 &&
        state.workSize >= int64_t(r.rowBytes) * r.height && state.workAlphaBytes >= pixels;
    const auto blue = static_cast<uint8_t>(paint);
    const auto green = static_cast<uint8_t>(paint >> 8);
    const auto red = static_cast<uint8_t>(paint >> 16);
    // The layer's alpha becomes 255 first, so the dab writes colour and full alpha wherever
    // the pixel is selected.
    auto paintRow = [&](int j, const uint8_t* takenRow) {
        int maskCount = 0;
        const uint8_t* mask = maskRow(state, j, width, maskCount);
        uint8_t* alphaRow = layerAlpha + int64_t(j) * width;
        uint8_t* workRow = state.workColour.get() + int64_t(j) * r.rowBytes;
        uint8_t* workAlphaRow = state.workAlpha.get() + int64_t(j) * width;
        for (int i = 0; i < width; ++i) {
            if (!takenRow[i]) continue;
            alphaRow[i] = 255;
            // Columns the mask does not reach count as unselected. Such a pixel has its layer
            // alpha raised to 255 but leaves the work planes as they were.
            if (i >= maskCount || mask[i] == 0) continue;
            uint8_t* p = workRow + int64_t(i) * 3;
            p[0] = blue;
            p[1] = green;
            p[2] = red;
            workAlphaRow[i] = 255;
        }
        r.hasPicture = 1;
    };
    int64_t count = 0;
    int lastPercent = -1;
    auto onRun = [&](int, int from, int to) {
        count += int64_t(to) - from + 1;
        if (state.maskBytes <= 0) return;
        // Progress is measured against the size of the mask, capped at 100, and reported only when
        // the whole percentage changes. Starting from -1 lets the first run report even 0.
        const int percent = static_cast<int>(std::min<int64_t>(100, 100 * count / state.maskBytes));
        if (percent != lastPercent) ReportProgress(lastPercent = percent);
    };
    if (tolerance > 0) {
        try {
            withColourReader(colours, [&](auto colourAt) {
                // Every pixel short of full alpha joins whatever its colour.
                auto joins = [&](int i, int j) {
                    if (!alpha || alpha[int64_t(j) * width + i] < 255) return true;
                    // The limit is exclusive: a tolerance of 1 joins just the seed's exact colour,
                    // and 7 admits distances up to 6.
                    return colourDistance(colourAt(i, j), seed) < tolerance;
                };
                growArea(width, r.height, x, y, true, taken.get(), joins, onRun);
            });
        } catch (const std::bad_alloc&) {
            // Only the private plane has been written so far, so a failed fill leaves the layer
            // and the work planes unchanged.
            SetLastError(kNoMemory);
            return false;
        }
    } else {
        onRun(y, x, x);
    }
    EffectPixels dabs(*this, state, layer);
    // Painting waits until the area is complete, because the join test reads the layer's alpha,
    // which painting raises to 255.
    for (int j = 0; j < r.height; ++j) {
        const uint8_t* takenRow = taken.get() + int64_t(j) * width;
        if (direct) {
            paintRow(j, takenRow);
            continue;
        }
        for (int i = 0; i < width; ++i) {
            if (!takenRow[i]) continue;
            if (spread <= 0) SetLayerAlpha(state, layer, i, j, 255);
            PaintDab(dabs, i, j, paint, 1, true, spread);
        }
    }
    return true;
}

// ---- Magic wand

bool ZuGrim::MagicWand(int x, int y, ImageState& state, int layer, uint8_t* outMask,
                       int tolerance) {
    LayerRecord* rec = layerOf(state, layer);
    // outMask is addressed with the layer's width, so the layer must match the selection mask in
    // size. The caller provides width * height bytes.
    if (!rec || !outMask || rec->width != state.maskWidth || rec->height != state.maskHeight ||
        !inside(*rec, x, y))
        return true;
    const LayerRecord& r = *rec;
    const int width = r.width;
    // The seed is marked whatever its alpha and even when the tolerance is 0 or less.
    outMask[int64_t(y) * width + x] = 1;
    if (tolerance <= 0) return true;
    const LayerColourReader colours(*this, state, layer);
    const uint8_t* alpha = alphaPlaneOf(r);
    if (!alpha) return true;
    const RgbValue seed = colours.At(x, y);
    try {
        withColourReader(colours, [&](auto colourAt) {
            auto joins = [&](int i, int j) {
                return alpha[int64_t(j) * width + i] != 0 &&
                       colourDistance(colourAt(i, j), seed) < tolerance;
            };
            // outMask doubles as the taken plane: bytes that are already non-zero keep their value
            // and are not crossed, so the wand adds to what the caller passes in. Areas that meet
            // only at corners stay separate, unlike in FloodFill.
            growArea(width, r.height, x, y, false, outMask, joins, [](int, int, int) {});
        });
    } catch (const std::bad_alloc&) {
        SetLastError(kNoMemory);
        return false;
    }
    return true;
}

// ---- Outline fill

bool ZuGrim::FindOutlineSeed(const ImageState& state, int layer, Point& out, const uint8_t* mask,
                             bool* outOfMemory) {
    if (outOfMemory) *outOfMemory = false;
    out = Point{-1, -1};
    if (layer < 0 || layer >= kMaxLayers || !mask) return false;
    const LayerRecord& r = state.layers[layer];
    if (r.width <= 0 || r.height <= 0 || r.width != state.maskWidth || r.height != state.maskHeight)
        return false;
    const int width = r.width;
    // The lowest and highest outline row of every column answer the acceptance test in
    // constant time.
    std::vector<int> lowest, highest;
    try {
        // A column without outline keeps height and -1, which fail both halves of the acceptance
        // test for every row.
        lowest.assign(size_t(width), r.height);
        highest.assign(size_t(width), -1);
    } catch (const std::bad_alloc&) {
        if (outOfMemory) *outOfMemory = true;
        return false;
    }
    for (int j = 0; j < r.height; ++j) {
        const uint8_t* row = mask + int64_t(j) * width;
        for (int i = 0; i < width; ++i)
            if (row[i] == 2) {
                lowest[size_t(i)] = std::min(lowest[size_t(i)], j);
                // Rows are visited from the top down, so the last write is the largest row and
                // needs no max.
                highest[size_t(i)] = j;
            }
    }
    for (int j = 0; j < r.height; ++j) {
        const uint8_t* row = mask + int64_t(j) * width;
        bool open = false;
        int b = 0;
        for (int i = 0; i < width; ++i) {
            if (row[i] != 2) continue;
            if (!open) {
                open = true;
                b = i;
            } else if (i - b > 3) {
                out = Point{b + (i - b) / 2, j};
                // A rejected candidate stays in out, and b stays where it is, so later outline
                // pixels of the row are paired with the same start. When nothing is accepted, out
                // holds the last candidate, or -1, -1 if there was none.
                if (lowest[size_t(out.x)] <= j && highest[size_t(out.x)] >= j) return true;
            } else {
                open = false;
            }
        }
    }
    return false;
}

bool ZuGrim::FillSelectionOutline(ImageState& state, int layer) {
    LayerRecord* rec = layerOf(state, layer);
    if (!rec || !maskFitsLayer(state, *rec)) return true;
    const int width = rec->width;
    const int height = rec->height;
    uint8_t* mask = state.selectionMask.get();
    const int64_t pixels = pixelCount(*rec);
    // The mask as it was comes back when the fill runs out of memory half-way.
    PlaneBytes before = AllocateBytes(static_cast<size_t>(pixels));
    Point seed;
    bool outOfMemory = false;
    // The search runs before the mask is altered, so running out of memory here needs no
    // restoring. The flag tells that case apart from an outline with no accepted seed.
    if (before) FindOutlineSeed(state, layer, seed, mask, &outOfMemory);
    if (!before || outOfMemory) {
        SetLastError(kNoMemory);
        return false;
    }
    std::memcpy(before.get(), mask, static_cast<size_t>(pixels));
    // Clearing earlier selection values means that any 1 met below was set by this fill. Without a
    // candidate the mask is left with the outline alone.
    for (int64_t i = 0; i < pixels; ++i)
        if (mask[i] != 2) mask[i] = 0;
    // An unaccepted candidate still seeds the fill.
    if (seed.x < 0) return true;
    try {
        std::vector<Point> stack;
        stack.push_back(seed);
        while (!stack.empty()) {
            const Point p = stack.back();
            stack.pop_back();
            mask[int64_t(p.y) * width + p.x] = 1;
            // Stepping only to the four side neighbours keeps the fill inside an outline whose
            // pixels touch just at their corners.
            const Point next[4] = {{p.x, p.y - 1}, {p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y + 1}};
            for (const Point& n : next) {
                if (n.x < 0 || n.y < 0 || n.x >= width || n.y >= height) continue;
                uint8_t& m = mask[int64_t(n.y) * width + n.x];
                if (m == 2 || m == 1) continue;
                // Marked when pushed, so each pixel enters the stack at most once. Outline pixels
                // stop the fill and keep their 2, while a gap in the outline lets it through.
                m = 1;
                stack.push_back(n);
            }
        }
    } catch (const std::bad_alloc&) {
        std::memcpy(mask, before.get(), static_cast<size_t>(pixels));
        SetLastError(kNoMemory);
        return false;
    }
    return true;
}

// ---- Colour range

int ZuGrim::SelectColorRange(RgbValue colour, int tolerance, ImageState& state, int layer) {
    LayerRecord* rec = layerOf(state, layer);
    if (!rec || rec->height < 1 || !maskFitsLayer(state, *rec)) return 0;
    const LayerRecord& r = *rec;
    const uint8_t* alpha = alphaPlaneOf(r);
    // Without a full alpha plane every pixel counts as transparent, so nothing can be selected.
    if (!alpha) return 0;
    const LayerColourReader colours(*this, state, layer);
    int64_t count = 0;
    for (int j = 0; j < r.height; ++j) {
        const uint8_t* alphaRow = alpha + int64_t(j) * r.width;
        uint8_t* maskRowBytes = state.selectionMask.get() + int64_t(j) * state.maskWidth;
        for (int i = 0; i < r.width; ++i) {
            // The limit is inclusive here, unlike in the fill and the wand: tolerance 0 still
            // selects exact matches.
            if (alphaRow[i] == 0 || colourDistance(colours.At(i, j), colour) > tolerance) continue;
            // Matches are added to the existing selection, which is not cleared first; the count
            // includes pixels that were selected before.
            maskRowBytes[i] = 1;
            ++count;
        }
    }
    return static_cast<int>(count);
}

// ---- Bounds

namespace {

// The edges are inclusive: a single byte set at column 4, row 7 gives 4, 7, 4, 7. All four are -1
// when nothing is set.
Rect boundsOfNonZero(const uint8_t* plane, int64_t bytes, int width, int height) {
    Rect out{-1, -1, -1, -1};
    if (!plane || width <= 0 || height <= 0) return out;
    // Only whole rows held by the buffer are scanned: 250 bytes at width 100 and height 5 give 2
    // rows.
    const int rows = static_cast<int>(std::min<int64_t>(height, bytes / width));
    for (int j = 0; j < rows; ++j) {
        const uint8_t* row = plane + int64_t(j) * width;
        int first = 0;
        while (first < width && row[first] == 0)
            ++first;
        if (first == width) continue;
        int last = width - 1;
        // No bound is needed, since the scan from the left has already found a non-zero byte in
        // this row.
        while (row[last] == 0)
            --last;
        // top is still -1 until the first row with content, which sets all four edges; later rows
        // can only widen the box and move the bottom down.
        if (out.top < 0) {
            out = Rect{first, j, last, j};
            continue;
        }
        out.left = std::min(out.left, first);
        out.right = std::max(out.right, last);
        out.bottom = j;
    }
    return out;
}

} // namespace

// Any non-zero mask value counts, so outline pixels of value 2 widen the box just as selected ones
// do.
Rect ZuGrim::GetSelectionBounds(Rect& out, const ImageState& state) {
    out = boundsOfNonZero(state.selectionMask.get(), state.maskBytes, state.maskWidth,
                          state.maskHeight);
    return out;
}

Rect ZuGrim::GetLayerAlphaBounds(Rect& out, const ImageState& state, int layer) {
    out = Rect{-1, -1, -1, -1};
    if (layer < 0 || layer >= kMaxLayers) return out;
    const LayerRecord& r = state.layers[layer];
    // A plane shorter than the layer is still measured over the whole rows it holds, where
    // alphaPlaneOf would treat it as missing.
    out = boundsOfNonZero(r.alphaPlane.get(), r.alphaBytes, r.width, r.height);
    return out;
}
