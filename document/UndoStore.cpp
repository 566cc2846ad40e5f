/*
 * Keeps a picture's history as step tables in memory with the planes in temporary files, and moves
 * an image state back and forth along it. Push files a layer as it stands after an edit, so Undo
 * rebuilds a layer from the nearest file at or below the position it lands on, or from the initial
 * layer list, while Redo uses the files of the step it reaches. Larger steps are copied and
 * written by a thread; methods that open these files first wait for it, and those that change the
 * history also take in its result. A move checks its files, then changes the layer order, then the
 * planes.
 */
#include "document/UndoStore.h"

#include "image/LayerOrder.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedSize.h"
#include "platform/Files.h"
#include "platform/PlanePool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace {

// ---- Streams: each routine owns what it opens and closes only that.

// Closes a stream that was written and says whether everything reached the file.
bool finishWriting(FileStream file) {
    // Both tests are needed: stdio buffers data, so an earlier fwrite may have looked complete
    // while the disk was full.
    const bool flushed = std::fflush(file.Get()) == 0 && !std::ferror(file.Get());
    // Close stands on the left of the && so that it runs even when the flush has failed.
    return file.Close() && flushed;
}

int64_t fileSize(FILE* f) {
    struct stat st {};
    // Something that is not a regular file gives -1, which no expected length equals, so callers
    // that compare lengths refuse it without a test of their own.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

bool writeBytes(FILE* f, const void* data, size_t n) {
    if (n == 0) return true;
    if (data) return std::fwrite(data, 1, n, f) == n;
    // A missing plane is filed as zeros so that the parts after it stay where they belong.
    static const uint8_t zeros[4096] = {};
    // Zeros go out in pieces of the static block: 10000 missing bytes are written as 4096, 4096
    // and 1808.
    while (n > 0) {
        const size_t chunk = std::min(n, sizeof zeros);
        if (std::fwrite(zeros, 1, chunk, f) != chunk) return false;
        n -= chunk;
    }
    return true;
}

bool readBytes(FILE* f, void* data, size_t n) {
    return n == 0 || std::fread(data, 1, n, f) == n;
}

// The bytes of one file as parts: planes where they lie, the small parts kept here. A file
// written at once is written from them; one written behind is copied from them first.
class FileBytes {
public:
    // A part that stays where it lies until the file is written; null data gives zeros.
    void Refer(const void* data, size_t size) {
        if (size > 0) m_parts.push_back({static_cast<const uint8_t*>(data), size, kNotKept});
    }
    void Keep(const void* data, size_t size) {
        if (size == 0) return;
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The part records an offset into m_kept and not a pointer, because the insert below may
        // move the vector's memory.
        m_parts.push_back({nullptr, size, m_kept.size()});
        m_kept.insert(m_kept.end(), bytes, bytes + size);
    }
    // UTF-16 units little-endian, zeros without text.
    void KeepText(const char16_t* text, int units) {
        if (units <= 0) return;
        const size_t at = m_kept.size();
        // The resize fills the new bytes before the loop stores two for each unit, low byte first,
        // so the file reads the same on a machine of either byte order.
        m_kept.resize(at + static_cast<size_t>(units) * 2);
        for (int i = 0; i < units; ++i)
            StoreLE16(m_kept.data() + at + 2 * i, text ? static_cast<uint16_t>(text[i]) : 0);
        m_parts.push_back({nullptr, static_cast<size_t>(units) * 2, at});
    }
    uint64_t Size() const {
        uint64_t size = 0;
        for (const Part& part : m_parts)
            size += part.size;
        return size;
    }
    bool Write(FILE* f) const {
        for (const Part& part : m_parts)
            if (!writeBytes(f, bytesOf(part), part.size)) return false;
        return true;
    }
    // Whether the stream, from its start, holds exactly these bytes and no more.
    bool Matches(FILE* f) const {
        // Comparing lengths first refuses most changed layouts without reading a plane, and it
        // keeps a longer file that merely starts with these bytes from passing.
        if (fileSize(f) != int64_t(Size())) return false;
        std::vector<uint8_t> chunk(size_t(256) << 10);
        for (const Part& part : m_parts) {
            const uint8_t* bytes = bytesOf(part);
            // A part is compared in chunks of at most 256 KiB, so checking a large plane does not
            // need a second plane's worth of memory. The first difference or short read ends it.
            for (size_t done = 0; done < part.size;) {
                const size_t n = std::min(part.size - done, chunk.size());
                if (!readBytes(f, chunk.data(), n)) return false;
                const bool same =
                    bytes ? std::memcmp(chunk.data(), bytes + done, n) == 0
                          : std::all_of(chunk.begin(), chunk.begin() + std::ptrdiff_t(n),
                                        [](uint8_t b) { return b == 0; });
                if (!same) return false;
                done += n;
            }
        }
        return true;
    }
    // Each part in order: its bytes (null for zeros) and its size.
    template <class Visit> void ForEachPart(Visit&& visit) const {
        for (const Part& part : m_parts)
            visit(bytesOf(part), part.size);
    }

private:
    // Marks a part that was referred to and not kept. It cannot be mistaken for an offset, since
    // m_kept cannot grow to that size.
    static constexpr size_t kNotKept = SIZE_MAX;
    struct Part {
        const uint8_t* data;
        size_t size;
        size_t keptAt;
    };
    // Offsets become addresses here, at the time of use. An address into m_kept holds until the
    // next Keep or KeepText, so parts are visited after the whole file has been described.
    const uint8_t* bytesOf(const Part& part) const {
        return part.keptAt == kNotKept ? part.data : m_kept.data() + part.keptAt;
    }
    std::vector<Part> m_parts;
    std::vector<uint8_t> m_kept;
};

std::unique_ptr<char16_t[]> readText(FILE* f, int units) {
    // The count must not be negative, as the cast would turn it into a huge size; the callers have
    // checked it against the longest text. Null stands for a short read as well as for a lack of
    // memory.
    std::vector<uint8_t> bytes(static_cast<size_t>(units) * 2);
    if (!readBytes(f, bytes.data(), bytes.size())) return nullptr;
    std::unique_ptr<char16_t[]> text(new (std::nothrow) char16_t[static_cast<size_t>(units)]);
    if (!text) return nullptr;
    for (int i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(LoadLE16(bytes.data() + 2 * i));
    return text;
}

void storeDouble(uint8_t* p, double v) {
    uint64_t bits;
    // The bits are copied, not converted, and stored low half first. For 1.0 the bits are
    // 0x3FF0000000000000, so the first four bytes are 0 and the next four hold 0x3FF00000.
    std::memcpy(&bits, &v, sizeof bits);
    StoreLE32(p, static_cast<uint32_t>(bits));
    StoreLE32(p + 4, static_cast<uint32_t>(bits >> 32));
}

double loadDouble(const uint8_t* p) {
    // The upper half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const uint64_t bits = LoadLE32(p) | (uint64_t(LoadLE32(p + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void storeShort(uint8_t* p, int16_t v) {
    StoreLE16(p, static_cast<uint16_t>(v));
}

int16_t loadShort(const uint8_t* p) {
    return static_cast<int16_t>(LoadLE16(p));
}

bool isSupportedDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

// The geometry InitLayer gives a slot of this size on this canvas.
bool rebuiltGeometry(LayerRecord& g, int bits, int width, int height, int canvasWidth,
                     int canvasHeight, uint8_t kind) {
    // A slot covers at least the canvas in both directions. A 100 x 80 layer on a 640 x 480 canvas
    // comes back as 640 x 480, and one of 900 x 80 as 900 x 480.
    const int w = std::max(width, canvasWidth);
    const int h = std::max(height, canvasHeight);
    // Depth and sizes may have been read from a file, so they are checked before SetLayerGeometry
    // computes byte counts from them.
    if (!isSupportedDepth(bits) || PictureSizeError(canvasWidth, canvasHeight) ||
        PictureSizeError(w, h))
        return false;
    ZuGrim::SetLayerGeometry(g, bits, w, h);
    // A text layer's colour plane has one byte per pixel whatever the picture's depth, so its size
    // and row length are taken from the alpha plane and the width.
    if (IsTextKind(kind)) {
        g.colourBytes = g.alphaBytes;
        g.rowBytes = g.width;
    }
    return true;
}

bool allocatePlanes(LayerBuffers& b, int32_t colourBytes, int32_t alphaBytes) {
    b.colourRows = AllocateBytes(static_cast<size_t>(colourBytes));
    b.alphaPlane = AllocateBytes(static_cast<size_t>(alphaBytes));
    b.effectPlane = AllocateBytes(static_cast<size_t>(alphaBytes));
    b.colourBytes = colourBytes;
    b.alphaBytes = alphaBytes;
    // One missing plane fails the whole set. The sizes are filled in by then, but the planes that
    // were made still belong to b and go with it.
    return b.colourRows && b.alphaPlane && b.effectPlane;
}

bool inOrder(const ImageState& state, int headLayer, int slot) {
    // The cast is there because LayerStack takes a state it may change; the query made here just
    // looks the slot up.
    return LayerStack(const_cast<ImageState&>(state), headLayer).IsLayerInList(slot);
}

// The slots an order holds, walked from its head by next (a slot's next one); a loop ends it.
template <class Next> uint64_t walkOrder(int headLayer, Next next) {
    // Membership is a bit per slot, which needs kMaxLayers to be at most 64. The order 3, 0, 5
    // gives bits 8 + 1 + 32 = 41. A link that leaves the valid range or returns to a visited slot
    // ends the walk, and the slots found so far are kept.
    uint64_t members = 0;
    int layer = headLayer;
    for (int i = 0; i < kMaxLayers && LayerStack::IsValidLayer(layer); ++i) {
        if ((members >> layer) & 1) break;
        members |= uint64_t(1) << layer;
        layer = next(layer);
    }
    return members;
}

uint64_t orderMembers(const ImageState& state, int headLayer) {
    return walkOrder(headLayer,
                     [&state](int layer) { return int(state.layers[layer].NextLayer()); });
}

// A layer's name is no part of the history: a layer that is there now keeps the name it
// has, whatever the list recorded.
void takeListedRecord(LayerRecord& r, LayerRecord&& listed, bool keepName) {
    // The name is set aside because the move assignment replaces the whole record, name included.
    std::array<char16_t, LayerRecord::kNameUnits> name;
    std::copy(std::begin(r.name), std::end(r.name), name.begin());
    r = std::move(listed);
    if (keepName) std::copy(name.begin(), name.end(), r.name);
}

// Empties a slot that belongs to no order: buffers, use flag and links go together, so that a
// later walk cannot enter it through an old link.
void freeSlot(LayerRecord& r) {
    LayerStack::FreeLayerBuffers(r);
    r.inUse = 0;
    LayerOrder::SetLinks(r, {});
}

// ---- Layer list files

constexpr int kHeaderBytes = ImageState::kStoredBytes;
// The list file repeats this number in front of each record, and the reader refuses a file that
// states another one.
constexpr int kRecordBytes = LayerRecord::kStoredBytes;

struct ListedLayer {
    int slot = kNoLayer;
    LayerRecord record; // with its planes when they were read
};

// A list is parsed into this holder and not into the image state, so a file that turns out damaged
// half way through leaves the picture as it was.
struct ParsedList {
    uint8_t header[kHeaderBytes] = {};
    std::vector<RgbQuad> palette;
    std::vector<ListedLayer> layers;
};

// A list: the state's header and palette, then each layer of the order from its head as a
// line "%d %d %d" of UTF-16 characters (record, colour and alpha sizes), its record, planes
// and text.
void layerListBytes(const ImageState& state, int headLayer, FileBytes& out) {
    uint8_t header[kHeaderBytes];
    state.Store(header);
    const int entries = state.palette ? std::clamp(state.paletteEntries, 0, 256) : 0;
    // The count in the header is overwritten with the number of entries really written after it, 0
    // without a palette and 256 at most. A reader that took the state's own count could start the
    // first layer at the wrong offset.
    StoreLE32(header + 220, entries);
    out.Keep(header, sizeof header);
    out.Refer(state.palette.get(), static_cast<size_t>(entries) * 4);
    // The walk must visit the slots as parseLayerList will, because the file does not name them:
    // the reader finds each slot's number from the previous record's next link, and the first from
    // the step's head.
    uint64_t seen = 0;
    for (int slot = headLayer; LayerStack::IsValidLayer(slot) && !((seen >> slot) & 1);
         slot = state.layers[slot].NextLayer()) {
        seen |= uint64_t(1) << slot;
        const LayerRecord& r = state.layers[slot];
        char line[64];
        const int n =
            std::snprintf(line, sizeof line, "%d %d %d", kRecordBytes, r.colourBytes, r.alphaBytes);
        // The digits and spaces are ASCII, so widening each char gives its UTF-16 unit.
        const std::u16string text(line, line + n);
        out.KeepText(text.data(), n);
        uint8_t record[kRecordBytes];
        r.Store(record);
        const int textUnits = std::clamp(r.textLength, 0, LayerRecord::kMaxTextLength);
        // Like the palette count, the text length in the record is replaced by the clamped one, so
        // that it agrees with the units written after the planes.
        StoreLE32(record + 268, textUnits);
        out.Keep(record, kRecordBytes);
        out.Refer(r.colourRows.get(), static_cast<size_t>(std::max(r.colourBytes, 0)));
        out.Refer(r.alphaPlane.get(), static_cast<size_t>(std::max(r.alphaBytes, 0)));
        out.Refer(r.effectPlane.get(), static_cast<size_t>(std::max(r.alphaBytes, 0)));
        out.KeepText(r.textBuffer.get(), textUnits);
    }
}

// Reads "%ld %d %d" as UTF-16 characters; the unit after the last digit is the first of
// the record that follows, and is handed back in `lead`.
bool readLayerLine(FILE* f, int64_t (&numbers)[3], uint8_t* lead) {
    // The line has no end mark, so its end is noticed by reading one unit too far. For "12 -5 7"
    // the numbers are 12, -5 and 7, and the unit that stopped the last one goes to lead as the
    // record's first two bytes.
    uint8_t unit[2];
    if (!readBytes(f, unit, 2)) return false;
    for (int n = 0; n < 3; ++n) {
        if (n > 0) {
            if (LoadLE16(unit) != u' ' || !readBytes(f, unit, 2)) return false;
        }
        bool negative = false;
        if (LoadLE16(unit) == u'-') {
            negative = true;
            if (!readBytes(f, unit, 2)) return false;
        }
        int digits = 0;
        int64_t value = 0;
        while (LoadLE16(unit) >= u'0' && LoadLE16(unit) <= u'9') {
            // Ten digits are enough for the largest 32-bit size, 2147483647, and keep the sum far
            // below the limit of 64 bits.
            if (++digits > 10) return false;
            value = value * 10 + (LoadLE16(unit) - u'0');
            if (!readBytes(f, unit, 2)) return false;
        }
        if (digits == 0) return false;
        numbers[n] = negative ? -value : value;
    }
    std::memcpy(lead, unit, 2);
    return true;
}

// Reads a whole list, checking every link and size; the planes are kept only for wanted
// (every slot when wanted is kNoLayer) and skipped for the others.
bool parseLayerList(FILE* f, int headSlot, int wanted, ParsedList& out) {
    // The file's real length is the bound for everything its records claim to contain.
    const int64_t total = fileSize(f);
    if (total < kHeaderBytes || !readBytes(f, out.header, kHeaderBytes)) return false;
    const int canvasHeight = LoadLE32Signed(out.header + 200);
    const int canvasWidth = LoadLE32Signed(out.header + 204);
    const int entries = LoadLE32Signed(out.header + 220);
    const int bits = LoadLE32Signed(out.header + 224);
    // These four header fields decide allocations and geometry further down, so they are checked
    // before the palette is sized from one of them.
    if (PictureSizeError(canvasWidth, canvasHeight) || !isSupportedDepth(bits) || entries < 0 ||
        entries > 256)
        return false;
    out.palette.resize(static_cast<size_t>(entries));
    for (RgbQuad& q : out.palette) {
        uint8_t b[4];
        if (!readBytes(f, b, 4)) return false;
        q = RgbQuad{b[0], b[1], b[2], b[3]};
    }

    uint64_t seen = 0;
    // Position in the file by count, compared with total before a layer's planes are allocated. It
    // has to follow both the read and the skipped layers.
    int64_t offset = kHeaderBytes + int64_t(entries) * 4;
    for (int slot = headSlot; slot != kNoLayer;) {
        // A next link out of range or back to a slot already read makes the whole list invalid,
        // unlike walkOrder, which just stops there.
        if (!LayerStack::IsValidLayer(slot) || ((seen >> slot) & 1)) return false;
        seen |= uint64_t(1) << slot;

        int64_t numbers[3];
        uint8_t bytes[kRecordBytes];
        const long lineStart = std::ftell(f);
        if (!readLayerLine(f, numbers, bytes)) return false;
        // The line's length depends on its digits, so it is measured. The difference already
        // includes the record's first two bytes, which is why kRecordBytes - 2 is added below.
        offset += std::ftell(f) - lineStart;
        if (numbers[0] != kRecordBytes || !readBytes(f, bytes + 2, kRecordBytes - 2)) return false;
        offset += kRecordBytes - 2;

        ListedLayer listed;
        listed.slot = slot;
        LayerRecord& r = listed.record;
        r.Load(bytes);
        LayerRecord g;
        // The sizes are computed afresh from the dimensions and then compared with the record and
        // with the line. A record that contradicts itself is refused before its numbers are used
        // to allocate or read.
        if (!rebuiltGeometry(g, bits, r.width, r.height, canvasWidth, canvasHeight, r.kind))
            return false;
        if (r.width != g.width || r.height != g.height || r.rowBytes != g.rowBytes ||
            r.colourBytes != g.colourBytes || r.alphaBytes != g.alphaBytes ||
            numbers[1] != g.colourBytes || numbers[2] != g.alphaBytes)
            return false;
        if (r.textLength < 0 || r.textLength > LayerRecord::kMaxTextLength) return false;

        // Summed in 64 bits, the alpha size twice because the effect plane has it too. With 921600
        // colour and 307200 alpha bytes the planes take 1536000.
        const int64_t planeBytes = int64_t(r.colourBytes) + 2 * int64_t(r.alphaBytes);
        const int64_t textBytes = 2 * int64_t(r.textLength);
        // A truncated file, or a text length that reaches past its end, is refused before memory
        // is taken for the planes.
        if (offset + planeBytes + textBytes > total) return false;
        if (wanted == kNoLayer || wanted == slot) {
            LayerBuffers b;
            if (!allocatePlanes(b, r.colourBytes, r.alphaBytes) ||
                !readBytes(f, b.colourRows.get(), static_cast<size_t>(r.colourBytes)) ||
                !readBytes(f, b.alphaPlane.get(), static_cast<size_t>(r.alphaBytes)) ||
                !readBytes(f, b.effectPlane.get(), static_cast<size_t>(r.alphaBytes)))
                return false;
            r.colourRows = std::move(b.colourRows);
            r.alphaPlane = std::move(b.alphaPlane);
            r.effectPlane = std::move(b.effectPlane);
            if (r.textLength > 0 && !(r.textBuffer = readText(f, r.textLength))) return false;
        } else if (std::fseek(f, static_cast<long>(planeBytes + textBytes), SEEK_CUR) != 0) {
            return false;
        }
        offset += planeBytes + textBytes;
        // The link is read before the record is moved into the list, since r refers to the object
        // being moved from.
        const int next = r.NextLayer();
        out.layers.push_back(std::move(listed));
        slot = next;
    }
    return true;
}

// ---- Layer undo files: a header of the part sizes, then colour rows, alpha plane,
// effect plane, selection mask and text.

constexpr int kUndoHeaderFields = 6;
// Six fields of four bytes, 24 in all.
constexpr int kUndoHeaderBytes = 4 * kUndoHeaderFields;

// The bytes of slot's layer undo file; false for a layer of negative sizes.
bool undoFileBytes(const ImageState& state, int slot, FileBytes& out) {
    const LayerRecord& r = state.layers[slot];
    const int64_t maskBytes = int64_t(std::max(state.maskWidth, 0)) * std::max(state.maskHeight, 0);
    // The mask is filed when its stated area fits inside the buffer. Otherwise both its sizes are
    // written as 0 and its bytes are left out, which the reader takes as no mask.
    const bool hasMask = state.selectionMask && maskBytes > 0 && maskBytes <= state.maskBytes;
    const int textUnits =
        r.textBuffer ? std::clamp(r.textLength, 0, LayerRecord::kMaxTextLength) : 0;
    if (r.colourBytes < 0 || r.alphaBytes < 0) return false;
    uint8_t header[kUndoHeaderBytes];
    // The alpha size stands twice, the second time for the effect plane. With 921600 colour bytes,
    // 307200 alpha bytes, a 640 x 480 mask and 5 text units, the file has 24 + 921600 + 614400 +
    // 307200 + 10 = 1843234 bytes.
    const int32_t fields[kUndoHeaderFields] = {r.colourBytes,
                                               r.alphaBytes,
                                               r.alphaBytes,
                                               hasMask ? state.maskWidth : 0,
                                               hasMask ? state.maskHeight : 0,
                                               textUnits};
    for (int i = 0; i < kUndoHeaderFields; ++i)
        StoreLE32(header + 4 * i, fields[i]);
    out.Keep(header, sizeof header);
    out.Refer(r.colourRows.get(), static_cast<size_t>(r.colourBytes));
    out.Refer(r.alphaPlane.get(), static_cast<size_t>(r.alphaBytes));
    out.Refer(r.effectPlane.get(), static_cast<size_t>(r.alphaBytes));
    if (hasMask) out.Refer(state.selectionMask.get(), static_cast<size_t>(maskBytes));
    out.KeepText(r.textBuffer.get(), textUnits);
    return true;
}

// Opens a layer undo file whose header gives these plane sizes and whose length is what
// the header promises; empty otherwise. The stream stands after the header.
FileStream openUndoFile(const std::string& path, int32_t colourBytes, int32_t alphaBytes,
                        int32_t (&fields)[kUndoHeaderFields]) {
    FileStream f = OpenFile(path, "rb");
    if (!f) return f;
    uint8_t header[kUndoHeaderBytes];
    if (!readBytes(f.Get(), header, sizeof header)) return {};
    for (int i = 0; i < kUndoHeaderFields; ++i)
        fields[i] = LoadLE32Signed(header + 4 * i);
    const int32_t maskWidth = fields[3], maskHeight = fields[4], textUnits = fields[5];
    // The caller's sizes come from the step's tables or the live layer. A header with other sizes
    // means that the file does not fit the planes about to be filled.
    if (fields[0] != colourBytes || fields[1] != alphaBytes || fields[2] != alphaBytes ||
        colourBytes < 0 || alphaBytes < 0 || textUnits < 0 ||
        textUnits > LayerRecord::kMaxTextLength)
        return {};
    // A pair of zeros means no mask and passes. Once one of the two is nonzero, both must form a
    // valid picture size, which also keeps the product below in range.
    if ((maskWidth != 0 || maskHeight != 0) && PictureSizeError(maskWidth, maskHeight)) return {};
    const int64_t expected = kUndoHeaderBytes + int64_t(colourBytes) + 2 * int64_t(alphaBytes) +
                             int64_t(maskWidth) * maskHeight + 2 * int64_t(textUnits);
    // The exact length shows a cut or overlong file without its planes being read, which makes
    // this cheap enough to test many files before a move.
    if (fileSize(f.Get()) != expected) return {};
    return f;
}

// The slots a step's order holds, walked from its head.
uint64_t stepOrderMembers(const UndoStep& step) {
    // The index needs no check of its own, because walkOrder validates a slot before it asks for
    // the next one.
    return walkOrder(step.headLayer, [&step](int layer) {
        return int(step.order[static_cast<size_t>(layer)].nextLayer);
    });
}

// Whether a whole-stack restore from step rebuilds slot (its file and tables agree on the
// sizes), with the geometry it rebuilds it to.
bool restoredWholeFromStep(const UndoStep& step, int slot, LayerRecord& g) {
    // A colour size of 0 is what a step has for a slot whose tables were not filled, so such a
    // slot is left out. The geometry in g is to be used when the answer is true.
    if (!step.HasFile(slot) || step.widths[slot] < 1 || step.heights[slot] < 1 ||
        step.colourSizes[slot] == 0)
        return false;
    return rebuiltGeometry(g, step.bitsPerPixel, step.widths[slot], step.heights[slot],
                           step.canvasWidth, step.canvasHeight, step.kinds[slot]) &&
           g.colourBytes == step.colourSizes[slot] && g.alphaBytes == step.alphaSizes[slot];
}

// A step's name as the history list reads it: up to its first 0.
std::u16string_view storedName(const UndoStep& step) {
    // The view points into the step itself and must not outlive it. A name without a 0 is taken in
    // its full length.
    return {step.name,
            size_t(std::find(step.name, step.name + UndoStep::kNameUnits, u'\0') - step.name)};
}

// Shared by the stores of the process: each takes the next number into its file names, so two
// documents using one folder do not overwrite each other's steps.
std::atomic<int> s_nextKey{1};

} // namespace

// One step's files on their way to disk, with a private copy of their bytes. Until the thread is
// joined the files, the bytes and the written flag belong to it. The object must not be destroyed
// before the join, since destroying a joinable std::thread ends the process.
struct UndoStore::PendingWrite {
    // A run of a file: bytes of the copy, or zeros.
    struct Piece {
        size_t offset = 0;
        size_t size = 0;
        bool zeros = false;
    };
    struct File {
        std::string path;
        std::vector<Piece> pieces;
    };
    int position = -1;
    PlaneBytes bytes;
    std::vector<File> files;
    bool written = false; // set by the writer, read once it has ended
    std::atomic<bool> ended{false};
    std::thread writer;

    // On the writer: each file whole or none, in turn; the first that fails ends it.
    void WriteFiles() {
        // Files finished before a failure stay on disk. The step already has their slots marked,
        // so settleWrite removes them when it drops the step.
        for (const File& file : files) {
            FileStream f = OpenFile(file.path, "wb");
            if (!f) return;
            bool ok = true;
            // The && skips the remaining pieces after a failed write, while the stream is still
            // closed through finishWriting below.
            for (const Piece& piece : file.pieces)
                ok = ok && writeBytes(f.Get(), piece.zeros ? nullptr : bytes.get() + piece.offset,
                                      piece.size);
            ok = finishWriting(std::move(f)) && ok;
            if (!ok) {
                std::remove(file.path.c_str());
                return;
            }
        }
        // Reached when no file failed; the earlier returns leave the flag false.
        written = true;
    }
};

// ---- UndoStep record

void UndoStep::Store(uint8_t* p) const {
    // Clearing first gives the gaps between fields a fixed value. The palette, font heights,
    // balloon shapes and file marks are not part of this record; they exist in the step in memory
    // alone.
    std::memset(p, 0, kStoredBytes);
    StoreLE32(p + 0, toolId);
    for (int i = 0; i < kNameUnits; ++i)
        StoreLE16(p + 4 + 2 * i, static_cast<uint16_t>(name[i]));
    p[204] = transparency;
    // The place in this array fixes the offset: textColour has index 9 and lands at 208 + 36 =
    // 244, where Load reads it separately. An entry inserted in the middle would shift those
    // behind it.
    const int32_t ints1[] = {
        paletteEntries, canvasHeight, canvasWidth, layerWidth, layerHeight,
        bitsPerPixel,   colourBytes,  rowBytes,    textLength, static_cast<int32_t>(textColour),
        textX,          textY,        imageBytes,  pixelCount};
    for (size_t i = 0; i < std::size(ints1); ++i)
        StoreLE32(p + 208 + 4 * i, ints1[i]);
    std::memcpy(p + 264, imageInfo.data(), kImageInfoBytes);
    p[596] = layer;
    p[597] = kind;
    p[598] = layerKind;
    StoreLE32(p + 600, posX);
    StoreLE32(p + 604, posY);
    StoreLE32(p + 608, originX);
    StoreLE32(p + 612, originY);
    storeShort(p + 616, prevLayer);
    storeShort(p + 618, nextLayer);
    for (int i = 0; i < kToolPoints; ++i)
        StoreLE32(p + 620 + 4 * i, toolPoints[i]);
    const Rect rects[] = {canvasRect, frameRect};
    for (int i = 0; i < 2; ++i) {
        uint8_t* q = p + 732 + 16 * i;
        StoreLE32(q + 0, rects[i].left);
        StoreLE32(q + 4, rects[i].top);
        StoreLE32(q + 8, rects[i].right);
        StoreLE32(q + 12, rects[i].bottom);
    }
    // The two rectangles end at 764, and zoom starts at 768, the next multiple of eight. Bytes 764
    // to 767 stay zero.
    storeDouble(p + 768, zoom);
    p[776] = shadowSize;
    p[777] = shadowStrength;
    StoreLE32(p + 780, shadowColour);
    p[784] = shadowSoftness;
    storeDouble(p + 792, shadowAngle);
    StoreLE32(p + 804, maskWidth);
    StoreLE32(p + 808, maskHeight);
    StoreLE32(p + 812, maskX);
    StoreLE32(p + 816, maskY);
    p[820] = selectionActive;
    // Six bytes per slot from 822 on leave room for 40 slots: the last starts at 822 + 234 = 1056
    // and ends where the head layer begins, at 1062.
    for (int i = 0; i < kMaxLayers; ++i) {
        storeShort(p + 822 + 6 * i, order[i].prevLayer);
        storeShort(p + 824 + 6 * i, order[i].nextLayer);
        storeShort(p + 826 + 6 * i, order[i].inUse);
    }
    storeShort(p + 1062, headLayer);
    storeDouble(p + 1064, angle);
    StoreLE32(p + 1072, newWidth);
    StoreLE32(p + 1076, newHeight);
    // These tables lie end to end, each sized for 40 slots, as in (1400 - 1080) / 8 = 40 for the
    // positions. A larger kMaxLayers would make them overlap, so the offsets here and in Load
    // depend on it.
    for (int i = 0; i < kMaxLayers; ++i) {
        StoreLE32(p + 1080 + 8 * i, positions[i].x);
        StoreLE32(p + 1084 + 8 * i, positions[i].y);
        StoreLE32(p + 1400 + 4 * i, heights[i]);
        StoreLE32(p + 1560 + 4 * i, widths[i]);
        StoreLE32(p + 1720 + 4 * i, alphaSizes[i]);
        StoreLE32(p + 1880 + 4 * i, colourSizes[i]);
        StoreLE32(p + 2040 + 4 * i, rowSizes[i]);
        p[2200 + i] = kinds[i];
        StoreLE32(p + 2240 + 4 * i, textLengths[i]);
        StoreLE32(p + 2400 + 4 * i, textColours[i]);
        StoreLE32(p + 2560 + 8 * i, textPositions[i].x);
        StoreLE32(p + 2564 + 8 * i, textPositions[i].y);
        p[2880 + i] = transparencies[i];
    }
}

void UndoStep::Load(const uint8_t* p) {
    toolId = LoadLE32Signed(p + 0);
    for (int i = 0; i < kNameUnits; ++i)
        name[i] = static_cast<char16_t>(LoadLE16(p + 4 + 2 * i));
    // The icon is not stored. It is found again from the name, so the name has to be loaded before
    // this.
    icon = HistoryIconFor(storedName(*this));
    transparency = p[204];
    // The null holds the place of textColour, which is unsigned and cannot be reached through an
    // int32_t pointer. Without it the entries behind would be read four bytes too early.
    int32_t* ints1[] = {&paletteEntries, &canvasHeight, &canvasWidth, &layerWidth, &layerHeight,
                        &bitsPerPixel,   &colourBytes,  &rowBytes,    &textLength, nullptr,
                        &textX,          &textY,        &imageBytes,  &pixelCount};
    for (size_t i = 0; i < std::size(ints1); ++i)
        if (ints1[i]) *ints1[i] = LoadLE32Signed(p + 208 + 4 * i);
    textColour = LoadLE32(p + 244);
    std::memcpy(imageInfo.data(), p + 264, kImageInfoBytes);
    layer = p[596];
    kind = p[597];
    layerKind = p[598];
    posX = LoadLE32Signed(p + 600);
    posY = LoadLE32Signed(p + 604);
    originX = LoadLE32Signed(p + 608);
    originY = LoadLE32Signed(p + 612);
    prevLayer = loadShort(p + 616);
    nextLayer = loadShort(p + 618);
    for (int i = 0; i < kToolPoints; ++i)
        toolPoints[i] = LoadLE32Signed(p + 620 + 4 * i);
    Rect* rects[] = {&canvasRect, &frameRect};
    for (int i = 0; i < 2; ++i) {
        const uint8_t* q = p + 732 + 16 * i;
        *rects[i] = Rect{LoadLE32Signed(q), LoadLE32Signed(q + 4), LoadLE32Signed(q + 8),
                         LoadLE32Signed(q + 12)};
    }
    zoom = loadDouble(p + 768);
    shadowSize = p[776];
    shadowStrength = p[777];
    shadowColour = LoadLE32(p + 780);
    shadowSoftness = p[784];
    shadowAngle = loadDouble(p + 792);
    maskWidth = LoadLE32Signed(p + 804);
    maskHeight = LoadLE32Signed(p + 808);
    maskX = LoadLE32Signed(p + 812);
    maskY = LoadLE32Signed(p + 816);
    selectionActive = p[820];
    for (int i = 0; i < kMaxLayers; ++i)
        order[i] = {loadShort(p + 822 + 6 * i), loadShort(p + 824 + 6 * i),
                    loadShort(p + 826 + 6 * i)};
    headLayer = loadShort(p + 1062);
    angle = loadDouble(p + 1064);
    newWidth = LoadLE32Signed(p + 1072);
    newHeight = LoadLE32Signed(p + 1076);
    for (int i = 0; i < kMaxLayers; ++i) {
        positions[i] = Point{LoadLE32Signed(p + 1080 + 8 * i), LoadLE32Signed(p + 1084 + 8 * i)};
        heights[i] = LoadLE32Signed(p + 1400 + 4 * i);
        widths[i] = LoadLE32Signed(p + 1560 + 4 * i);
        alphaSizes[i] = LoadLE32Signed(p + 1720 + 4 * i);
        colourSizes[i] = LoadLE32Signed(p + 1880 + 4 * i);
        rowSizes[i] = LoadLE32Signed(p + 2040 + 4 * i);
        kinds[i] = p[2200 + i];
        textLengths[i] = LoadLE32Signed(p + 2240 + 4 * i);
        textColours[i] = LoadLE32(p + 2400 + 4 * i);
        textPositions[i] =
            Point{LoadLE32Signed(p + 2560 + 8 * i), LoadLE32Signed(p + 2564 + 8 * i)};
        transparencies[i] = p[2880 + i];
    }
}

// ---- The store

UndoStore::UndoStore(std::string folder) : m_folder(std::move(folder)), m_nKey(s_nextKey++) {}

UndoStore::~UndoStore() {
    // The thread has to end before the files are deleted, or it could create one after its name
    // was removed. The slots of a step still being written are marked already, so the loop finds
    // those files too.
    waitForWrite();
    m_pending.reset();
    for (int p = 0; p < kMaxSteps; ++p)
        deletePositionFiles(p);
    std::remove(LayerListFileName(LayerList::Initial).c_str());
    std::remove(LayerListFileName(LayerList::Redo).c_str());
}

const UndoStep& UndoStore::Step(int position) const {
    // A position outside the table is moved to its nearest end, so -1 gives step 0. Code that must
    // tell an empty history apart has to test the position itself.
    return m_steps[static_cast<size_t>(std::clamp(position, 0, kMaxSteps - 1))];
}

UndoStep& UndoStore::Step(int position) {
    return m_steps[static_cast<size_t>(std::clamp(position, 0, kMaxSteps - 1))];
}

std::string UndoStore::LayerUndoFileName(int position, int slot) const {
    char name[64];
    // Key, position and slot make the name: store 3, position 4, slot 2 gives UD_3_4_2. As the
    // position is part of it, moving a step in the table means renaming its files.
    std::snprintf(name, sizeof name, "/UD_%d_%d_%d.vqdtmp", m_nKey, position, slot);
    return m_folder + name;
}

std::string UndoStore::LayerListFileName(LayerList list) const {
    // The names carry the store's key but no position, because a store has one list of each kind
    // and writing it again replaces the former one.
    char name[64];
    std::snprintf(name, sizeof name,
                  list == LayerList::Initial ? "/WrIniLrList_Head_%d.vqdtmp"
                                             : "/RedIniLrList_Head_%d.vqdtmp",
                  m_nKey);
    return m_folder + name;
}

void UndoStore::deletePositionFiles(int position) {
    UndoStep& step = m_steps[static_cast<size_t>(position)];
    for (int slot = 0; slot < kMaxLayers; ++slot)
        if (step.HasFile(slot)) std::remove(LayerUndoFileName(position, slot).c_str());
    step.filedSlots = 0;
}

// The history is full: step 2 goes, 3..19 move down one, and 0 and 1 stay. A file that
// cannot be moved ends the history at the last step moved whole, so that no step is left
// pointing at a file that is not there; false then.
bool UndoStore::dropStepTwo() {
    deletePositionFiles(2);
    // Steps are taken in rising order because each moves into the place that the one before has
    // just left.
    for (int p = 3; p < kMaxSteps; ++p) {
        for (int slot = 0; slot < kMaxLayers; ++slot) {
            if (!m_steps[p].HasFile(slot) ||
                std::rename(LayerUndoFileName(p, slot).c_str(),
                            LayerUndoFileName(p - 1, slot).c_str()) == 0)
                continue;
            // Files of this step that were already renamed lie under the lower position and are
            // removed there. For a failure at slot 5 the mask below then clears bits 0 to 4, which
            // leaves the slots still filed under p for the loop after it.
            for (int moved = 0; moved < slot; ++moved)
                if (m_steps[p].HasFile(moved)) std::remove(LayerUndoFileName(p - 1, moved).c_str());
            m_steps[p].filedSlots &= ~((uint64_t(1) << slot) - 1);
            for (int q = p; q <= m_nUndoTop && q < kMaxSteps; ++q)
                deletePositionFiles(q);
            for (int q = p - 1; q < kMaxSteps; ++q)
                m_steps[q] = UndoStep{};
            // If step 7 cannot be moved, old steps 3 to 6 now stand at 2 to 5, so the history ends
            // at 7 - 2 = 5.
            m_nUndoTop = p - 2;
            return false;
        }
        // The table entry follows once its files have their new names, so marks and files agree at
        // every position passed.
        m_steps[p - 1] = std::move(m_steps[p]);
    }
    m_steps[kMaxSteps - 1] = UndoStep{};
    return true;
}

int UndoStore::Push(ImageState& state, int headLayer, std::u16string_view name, uint8_t kind,
                    int layer, StepKind stepKind) {
    // A failed earlier write lowers the position, so it must be taken in before the new step
    // chooses its place.
    settleWrite();
    if (!LayerStack::IsValidLayer(layer)) return -1;
    // A start step begins the history again at position 0, whatever was recorded before.
    if (stepKind == StepKind::Start) {
        m_nUndoPos = -1;
        m_bStartDropped = false;
    } else if (m_bStartDropped) {
        // Without a start step there is nothing to undo down to, so further steps are turned away
        // until the next start. The deleted layer's buffers are still freed, because the caller
        // leaves that to Push on this path as on the others.
        if (kind == kUndoLayerDeleted) LayerStack::FreeLayerBuffers(state.layers[layer]);
        return kUnwritten;
    }
    // A whole-stack step is undone from the files of every layer one position down.
    const bool belowUnfiled = m_nUnfiledPosition >= 0 && m_nUnfiledPosition == m_nUndoPos;
    m_nUnfiledPosition = -1;
    ++m_nUndoPos;
    bool written = true;
    // With 20 steps, position 19 becomes 20, step 2 is dropped and the new step goes to 19. If the
    // shift fails, the step is placed just above what is left, so that the unwinding at the end
    // lands on the last whole step.
    if (m_nUndoPos == kMaxSteps) {
        written = dropStepTwo();
        m_nUndoPos = written ? kMaxSteps - 1 : m_nUndoTop + 1;
    }
    // This cuts off the redo side. Files of higher positions stay on disk until their position is
    // used again or the store goes, but SourceStepFor does not look above the top.
    m_nUndoTop = m_nUndoPos;
    // The old files go while the old marks are still there; the reset below would forget them.
    deletePositionFiles(m_nUndoPos);

    UndoStep& step = m_steps[static_cast<size_t>(m_nUndoPos)];
    step = UndoStep{};
    step.kind = kind;
    step.stepKind = stepKind;
    // The copy stops one unit short of the array, leaving the place of the closing 0 that
    // storedName looks for.
    std::copy_n(name.data(), std::min<size_t>(name.size(), UndoStep::kNameUnits - 1), step.name);
    step.icon = HistoryIconFor(storedName(step));
    // The order is saved before a file is written, because reading a list later starts from the
    // head layer kept in its step.
    SaveLayerOrder(m_nUndoPos, state, headLayer);
    written = written && !(IsWholeStackKind(kind) && belowUnfiled);
    // When this succeeds the planes have been copied, so the layer's buffers may be freed below
    // while the thread is still writing.
    if (written && writeBehind(state, headLayer, kind, layer)) {
        fillStep(step, state, layer);
        if (kind == kUndoLayerDeleted) LayerStack::FreeLayerBuffers(state.layers[layer]);
        return m_nUndoPos;
    }
    // The list at position 0 holds the whole stack. It is the source for a layer that has no file
    // in a step at or below the wanted position.
    if (written && m_nUndoPos == 0) written = WriteLayerList(LayerList::Initial, state, headLayer);
    if (written && IsWholeStackKind(kind)) written = fileAllLayers(state, headLayer, false);
    // A whole-stack step has filed the layer already.
    written = written && (step.HasFile(layer) || WriteLayerUndoFile(m_nUndoPos, state, layer));
    // The deleted layer's tables are taken before its buffers go.
    if (written) fillStep(step, state, layer);
    if (kind == kUndoLayerDeleted) LayerStack::FreeLayerBuffers(state.layers[layer]);
    if (written) return m_nUndoPos;
    // The edit stands, but its step is not recorded: the history ends below it.
    deletePositionFiles(m_nUndoPos);
    step = UndoStep{};
    if (m_nUndoPos == 0) m_bStartDropped = true;
    m_nUndoTop = --m_nUndoPos;
    return kUnwritten;
}

// The files Push would write now, copied and handed to a writer; false, with nothing
// changed, for a step written at once.
bool UndoStore::writeBehind(const ImageState& state, int headLayer, uint8_t kind, int layer) {
    // The descriptions refer to the live planes and copy just the small parts, so the step's size
    // is known before memory is taken for it.
    std::vector<std::pair<std::string, FileBytes>> files;
    if (m_nUndoPos == 0) {
        files.emplace_back(LayerListFileName(LayerList::Initial), FileBytes{});
        layerListBytes(state, headLayer, files.back().second);
    }
    const uint64_t members = IsWholeStackKind(kind) ? orderMembers(state, headLayer) : 0;
    // The shift binds tighter than the |, so this is the order's members plus the step's own
    // layer. That layer is filed even if it is not in the order.
    const uint64_t slots = members | uint64_t(1) << layer;
    for (int slot = 0; slot < kMaxLayers; ++slot) {
        if (!((slots >> slot) & 1)) continue;
        files.emplace_back(LayerUndoFileName(m_nUndoPos, slot), FileBytes{});
        if (!undoFileBytes(state, slot, files.back().second)) return false;
    }
    uint64_t total = 0;
    for (const auto& file : files)
        total += file.second.Size();
    // A small step is written sooner than a thread is started, and a very large one would need its
    // whole size again as a copy. Both go back to Push to be written directly.
    if (total < uint64_t(kLeastWrittenBehind) || total > uint64_t(kMostWrittenBehind)) return false;

    auto pending = std::make_unique<PendingWrite>();
    // Each plane is copied once however many of the files hold it (the first step's list and
    // layer file hold the same one), and a missing one not at all: it is written as zeros.
    std::vector<std::pair<const uint8_t*, PendingWrite::Piece>> copies;
    size_t copied = 0;
    for (auto& [path, bytes] : files) {
        PendingWrite::File file{std::move(path), {}};
        bytes.ForEachPart([&](const uint8_t* data, size_t size) {
            if (!data) {
                file.pieces.push_back({0, size, true});
                return;
            }
            // Address and size together identify a block. When the list and the layer file both
            // refer to one 921600-byte colour plane, the second gets the same piece and copied
            // grows once.
            for (const auto& [from, piece] : copies)
                if (from == data && piece.size == size) {
                    file.pieces.push_back(piece);
                    return;
                }
            // Just the address is noted here, since the total must be known before the copy is
            // allocated. It stays valid because files, which owns the small parts, lives until the
            // function returns.
            copies.push_back({data, {copied, size, false}});
            file.pieces.push_back(copies.back().second);
            copied += size;
        });
        pending->files.push_back(std::move(file));
    }
    // Fresh memory, which goes back to the system once written: kept between steps, the copy
    // would hold a whole layer's worth for as long as the document is open.
    pending->bytes =
        std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[std::max<size_t>(copied, 1)]);
    if (!pending->bytes) return false;
    // In large pages: copied into small ones, a 24 MP layer's step faults tens of thousands of
    // times, which costs more than the copy.
    AdviseLargePages(pending->bytes.get(), copied);
    pending->position = m_nUndoPos;
    // The copying is done here, before the thread starts, so the caller is free to change or
    // release its planes as soon as Push returns.
    for (const auto& [from, piece] : copies)
        std::memcpy(pending->bytes.get() + piece.offset, from, piece.size);
    try {
        // The thread holds a plain pointer to the job, which stays correct when m_pending takes
        // ownership, as the object itself does not move. The copy is freed before ended is set,
        // and the callback then runs on the writer's thread, not the caller's.
        pending->writer = std::thread([job = pending.get(), ended = m_writerEnded] {
            job->WriteFiles();
            job->bytes.reset();
            job->ended.store(true, std::memory_order_release);
            if (ended) ended();
        });
    } catch (const std::system_error&) {
        return false;
    }
    // The slots are marked before their files exist. Readers wait for the thread before they open
    // one, and a failed write removes the marks together with the step.
    UndoStep& step = m_steps[static_cast<size_t>(m_nUndoPos)];
    for (int slot = 0; slot < kMaxLayers; ++slot) {
        if (!((slots >> slot) & 1)) continue;
        step.filedSlots |= uint64_t(1) << slot;
        // Layers filed for a whole-stack step need their sizes in the tables; the step's own layer
        // gets them from fillStep in Push.
        if ((members >> slot) & 1) fillSlotTables(step, state, slot);
    }
    m_pending = std::move(pending);
    return true;
}

bool UndoStore::WriterAtWork() const {
    // Remains true after the thread has run to its end, until someone joins it. WriterEnded tells
    // whether its work is over.
    return m_pending && m_pending->writer.joinable();
}

bool UndoStore::WriterEnded() const {
    // The acquire pairs with the writer's release store, so a caller that sees true also sees what
    // the thread did before it.
    return m_pending && m_pending->ended.load(std::memory_order_acquire);
}

void UndoStore::waitForWrite() const {
    // Joins without looking at the outcome, so the const readers can use it. The result stays in
    // m_pending until settleWrite takes it, and a second call finds the thread no longer joinable.
    if (m_pending && m_pending->writer.joinable()) m_pending->writer.join();
}

void UndoStore::settleWrite() {
    if (!m_pending) return;
    waitForWrite();
    // Ownership moves to a local first, so m_pending is empty from here on and the job is freed on
    // either return.
    const std::unique_ptr<PendingWrite> done = std::move(m_pending);
    if (done->written) return;
    // As when Push could not write them: the edit stands, the history ends below its step.
    const int position = done->position;
    // Steps above the lost one go too, as they could not be reached across the gap. If step 4
    // fails while it is the newest, top and position both become 3.
    for (int p = position; p <= m_nUndoTop && p < kMaxSteps; ++p) {
        deletePositionFiles(p);
        m_steps[static_cast<size_t>(p)] = UndoStep{};
    }
    m_nUndoTop = position - 1;
    m_nUndoPos = std::min(m_nUndoPos, m_nUndoTop);
    m_bDroppedUnheard = true;
    if (position == 0) m_bStartDropped = true;
}

bool UndoStore::FinishWriting() {
    settleWrite();
    // The loss is reported once: reading the flag clears it, so the next call returns true unless
    // another step is dropped in between.
    const bool dropped = m_bDroppedUnheard;
    m_bDroppedUnheard = false;
    return !dropped;
}

void UndoStore::fillSlotTables(UndoStep& step, const ImageState& state, int slot) const {
    // The tables describe the layer as its file holds it, and a restore computes the file's
    // expected sizes from them. They therefore have to be filled from the same state that was
    // written.
    const LayerRecord& r = state.layers[slot];
    step.positions[slot] = Point{r.posX, r.posY};
    step.heights[slot] = r.height;
    step.widths[slot] = r.width;
    step.alphaSizes[slot] = r.alphaBytes;
    step.colourSizes[slot] = r.colourBytes;
    step.rowSizes[slot] = r.rowBytes;
    step.kinds[slot] = r.kind;
    step.textLengths[slot] = r.textLength;
    step.textPositions[slot] = Point{r.textX, r.textY};
    step.textColours[slot] = r.textColour;
    step.transparencies[slot] = r.transparency;
    step.fontHeights[slot] = r.fontHeight;
    step.balloons[slot] = {r.boxX, r.boxY, r.boxWidth, r.boxHeight, r.tailX, r.tailY};
}

void UndoStore::fillStep(UndoStep& step, const ImageState& state, int layer) const {
    const LayerRecord& r = state.layers[layer];
    step.transparency = r.transparency;
    step.paletteEntries = state.paletteEntries;
    step.canvasHeight = state.canvasHeight;
    step.canvasWidth = state.canvasWidth;
    step.layerWidth = r.width;
    step.layerHeight = r.height;
    step.bitsPerPixel = state.bitsPerPixel;
    step.colourBytes = r.colourBytes;
    step.rowBytes = r.rowBytes;
    step.textLength = r.textLength;
    step.textColour = r.textColour;
    step.textX = r.textX;
    step.textY = r.textY;
    step.imageBytes = state.imageBytes;
    step.pixelCount = state.pixelCount;
    step.layer = static_cast<uint8_t>(layer);
    step.layerKind = r.kind;
    step.posX = r.posX;
    step.posY = r.posY;
    step.originX = state.originX;
    step.originY = state.originY;
    step.prevLayer = r.PrevLayer();
    step.nextLayer = r.NextLayer();
    step.shadowSize = r.shadowSize;
    step.shadowStrength = r.shadowStrength;
    step.shadowColour = r.shadowColour;
    step.shadowSoftness = static_cast<uint8_t>(r.shadowSoftness);
    step.shadowAngle = r.shadowAngle;
    step.palette.clear();
    // The count alone is not trusted to mean that there is a palette; without the array the step's
    // copy stays empty, and rebuildSlot then leaves the state's palette alone.
    if (state.paletteEntries > 0 && state.palette)
        step.palette.assign(state.palette.get(), state.palette.get() + state.paletteEntries);
    step.maskWidth = state.maskWidth;
    step.maskHeight = state.maskHeight;
    step.maskX = state.maskX;
    step.maskY = state.maskY;
    // Positions are recorded for all slots, not just the filed one, because Redo moves the whole
    // order to them. The remaining tables are filled for the step's layer alone.
    for (int slot = 0; slot < kMaxLayers; ++slot)
        step.positions[slot] = Point{state.layers[slot].posX, state.layers[slot].posY};
    fillSlotTables(step, state, layer);
}

bool UndoStore::SaveAllLayers(const ImageState& state, int headLayer) {
    settleWrite();
    // With no step yet there is no position to file under, and that counts as success.
    if (m_nUndoPos < 0) return true;
    const bool filed = fileAllLayers(state, headLayer, true);
    // A failure is remembered by position. Push then refuses a whole-stack step directly above it,
    // since undoing that step would need these files.
    m_nUnfiledPosition = filed ? -1 : m_nUndoPos;
    return filed;
}

bool UndoStore::fileAllLayers(const ImageState& state, int headLayer, bool keepEqualFiles) {
    UndoStep& step = m_steps[static_cast<size_t>(m_nUndoPos)];
    const uint64_t members = orderMembers(state, headLayer);
    bool filed = true;
    for (int slot = 0; slot < kMaxLayers; ++slot) {
        if (!((members >> slot) & 1)) continue;
        // A file that already holds the layer's bytes is left alone when the caller permits it.
        // Push passes false, having just emptied the position.
        const bool kept = keepEqualFiles && step.HasFile(slot) &&
                          undoFileHolds(LayerUndoFileName(m_nUndoPos, slot), state, slot);
        if (!kept && !WriteLayerUndoFile(m_nUndoPos, state, slot)) {
            // One failed slot does not stop the others: the files that can be written are, and the
            // result still tells that the set is incomplete.
            filed = false;
            continue;
        }
        fillSlotTables(step, state, slot);
    }
    return filed;
}

void UndoStore::SaveLayerOrder(int position, const ImageState& state, int headLayer) {
    UndoStep& step = Step(position);
    step.headLayer = static_cast<int16_t>(headLayer);
    for (int slot = 0; slot < kMaxLayers; ++slot) {
        const LayerRecord& r = state.layers[slot];
        // Whatever nonzero value marks a used slot is reduced to 1, to fit the stored short.
        step.order[slot] = {r.PrevLayer(), r.NextLayer(), static_cast<int16_t>(r.inUse ? 1 : 0)};
    }
}

uint64_t UndoStore::RestoreLayerOrder(int position, ImageState& state, int& headLayer) const {
    if (position < 0 || position > m_nUndoTop) return 0;
    const UndoStep& step = Step(position);
    // The present members are collected first, because the loop below overwrites the links they
    // are found by.
    const uint64_t before = orderMembers(state, headLayer);
    LayerOrder(state, headLayer)
        .SetHead(LayerStack::IsValidLayer(step.headLayer) ? step.headLayer : kNoLayer);
    for (int slot = 0; slot < kMaxLayers; ++slot) {
        LayerRecord& r = state.layers[slot];
        LayerOrder::SetLinks(r, {step.order[slot].prevLayer, step.order[slot].nextLayer});
        r.inUse = step.order[slot].inUse ? 1 : 0;
    }
    // The difference of the two sets drives the rest. Going from slots 0, 1, 2 to 0, 2, 3, slot 1
    // has left and is freed if the step marks it unused, and bit 3 is returned for the caller to
    // rebuild.
    const uint64_t after = orderMembers(state, headLayer);
    for (int slot = 0; slot < kMaxLayers; ++slot)
        if (((before & ~after) >> slot) & 1 && !state.layers[slot].inUse)
            LayerStack::FreeLayerBuffers(state.layers[slot]);
    return after & ~before;
}

// ---- Layer undo files

bool UndoStore::WriteLayerUndoFile(int position, const ImageState& state, int slot) {
    // The thread may be writing this very file, so it has to finish first.
    settleWrite();
    if (position < 0 || position >= kMaxSteps || !LayerStack::IsValidLayer(slot)) return false;
    UndoStep& step = m_steps[static_cast<size_t>(position)];
    // A file the position has already stays until its replacement is whole.
    const bool replacing = step.HasFile(slot);
    const std::string target = LayerUndoFileName(position, slot);
    // On these systems rename replaces the target in one step, so a reader finds either the old
    // file or the whole new one. On failure just the file under the temporary name is removed and
    // the old one remains usable.
    const std::string path = replacing ? target + ".new" : target;
    FileBytes bytes;
    if (!undoFileBytes(state, slot, bytes)) return false;

    FileStream f = OpenFile(path, "wb");
    if (!f) return false;
    bool ok = bytes.Write(f.Get());
    ok = finishWriting(std::move(f)) && ok;
    if (ok && replacing) ok = std::rename(path.c_str(), target.c_str()) == 0;
    if (!ok) {
        std::remove(path.c_str());
        return false;
    }
    // The mark is set last, when the file is known to be complete under its final name.
    step.filedSlots |= uint64_t(1) << slot;
    return true;
}

bool UndoStore::undoFileHolds(const std::string& path, const ImageState& state, int slot) const {
    FileBytes bytes;
    // A small file is written again sooner than it is read back.
    if (!undoFileBytes(state, slot, bytes) || bytes.Size() < uint64_t(kLeastWrittenBehind))
        return false;
    const FileStream f = OpenFile(path, "rb");
    return f && bytes.Matches(f.Get());
}

bool UndoStore::ReadLayerUndoFile(int position, int slot, int32_t colourBytes, int32_t alphaBytes,
                                  bool withMask, FiledPlanes& out) const {
    // A step's slots are marked before the thread has written them, so without this wait a file
    // could be opened half finished.
    waitForWrite();
    if (position < 0 || position >= kMaxSteps || !LayerStack::IsValidLayer(slot)) return false;
    int32_t fields[kUndoHeaderFields];
    FileStream f = openUndoFile(LayerUndoFileName(position, slot), colourBytes, alphaBytes, fields);
    if (!f) return false;
    const int32_t maskWidth = fields[3], maskHeight = fields[4], textUnits = fields[5];
    const int64_t maskBytes = int64_t(maskWidth) * maskHeight;

    // Reading goes into a local and is moved to out at the very end, so a failure at whichever
    // part leaves the caller's planes untouched.
    FiledPlanes read;
    LayerBuffers& b = read.planes;
    if (!takeSparePlanes(b, colourBytes, alphaBytes) ||
        !readBytes(f.Get(), b.colourRows.get(), static_cast<size_t>(colourBytes)) ||
        !readBytes(f.Get(), b.alphaPlane.get(), static_cast<size_t>(alphaBytes)) ||
        !readBytes(f.Get(), b.effectPlane.get(), static_cast<size_t>(alphaBytes)))
        return false;
    // The mask lies between the effect plane and the text. When it is not wanted it still has to
    // be skipped, or its bytes would be read as text.
    if (withMask && maskBytes > 0) {
        read.mask = AllocateBytes(static_cast<size_t>(maskBytes));
        if (!read.mask) m_bOutOfMemory = true;
        if (!read.mask || !readBytes(f.Get(), read.mask.get(), static_cast<size_t>(maskBytes)))
            return false;
        read.maskWidth = maskWidth;
        read.maskHeight = maskHeight;
    } else if (maskBytes > 0 && std::fseek(f.Get(), static_cast<long>(maskBytes), SEEK_CUR) != 0) {
        return false;
    }
    if (textUnits > 0 && !(b.textBuffer = readText(f.Get(), textUnits))) return false;
    b.textLength = textUnits;
    out = std::move(read);
    return true;
}

// Planes a restore replaced wait for the next read of the same sizes, which then writes
// into memory it already has instead of faulting in fresh pages. One layer's set is kept.
bool UndoStore::takeSparePlanes(LayerBuffers& b, int32_t colourBytes, int32_t alphaBytes) const {
    // Take removes the plane it hands out, so the two requests of the alpha size cannot receive
    // the same memory.
    b.colourRows = m_sparePlanes.Take(colourBytes);
    b.alphaPlane = m_sparePlanes.Take(alphaBytes);
    b.effectPlane = m_sparePlanes.Take(alphaBytes);
    b.colourBytes = colourBytes;
    b.alphaBytes = alphaBytes;
    const bool taken = b.colourRows && b.alphaPlane && b.effectPlane;
    // Lets a lack of memory be told apart from a damaged file; both make the read return false.
    if (!taken) m_bOutOfMemory = true;
    return taken;
}

void UndoStore::keepSparePlanes(LayerBuffers& replaced) const {
    // Clearing first keeps the store to one layer's three planes, however many layers are restored
    // in a row.
    m_sparePlanes.Clear();
    m_sparePlanes.Keep(std::move(replaced.colourRows), replaced.colourBytes);
    m_sparePlanes.Keep(std::move(replaced.alphaPlane), replaced.alphaBytes);
    m_sparePlanes.Keep(std::move(replaced.effectPlane), replaced.alphaBytes);
}

// ---- Rebuilding layers

namespace {

// Which slot to rebuild and from which step, held by reference; the step must stay in the table
// until rebuildSlot returns.
struct SlotSource {
    const UndoStep& step;
    int slot;
    bool ownStep; // the step is about this very layer, so its shadow values are the layer's
};

// Rebuilds one slot from a step's tables and the planes read for it; the planes are
// checked against the rebuilt sizes before anything changes.
bool rebuildSlot(ImageState& state, const SlotSource& src, UndoStore::FiledPlanes& filed,
                 bool selectionActive) {
    const UndoStep& step = src.step;
    const int slot = src.slot;
    LayerRecord& r = state.layers[slot];
    // Taken before InitLayer sets the slot up again, for the case below where the step does not
    // know the layer's shadow.
    const uint8_t oldShadow = r.shadowSize;

    LayerStack::InitArgs a = LayerStack::InitArgs::ForSlot(state, slot);
    a.bitsPerPixel = step.bitsPerPixel;
    a.paletteEntries = step.paletteEntries;
    a.x = step.positions[slot].x;
    a.y = step.positions[slot].y;
    a.width = step.widths[slot];
    a.height = step.heights[slot];
    a.canvasWidth = step.canvasWidth;
    a.canvasHeight = step.canvasHeight;
    a.kind = step.kinds[slot];
    // InitLayer receives the planes that were read, so a slot is set up and filled in one call.
    // Its refusal ends the rebuild before the fields below are changed.
    a.planes = &filed.planes;
    a.keepMask = filed.mask != nullptr;
    if (!LayerStack(state, kNoLayer, kNoLayer, selectionActive).InitLayer(a)) return false;

    state.originX = step.originX;
    state.originY = step.originY;
    r.transparency = step.transparencies[slot];
    r.textX = step.textPositions[slot].x;
    r.textY = step.textPositions[slot].y;
    r.textColour = step.textColours[slot];
    r.fontHeight = step.fontHeights[slot];
    const UndoStep::BalloonShape& balloon = step.balloons[slot];
    r.boxX = balloon.boxX;
    r.boxY = balloon.boxY;
    r.boxWidth = balloon.boxWidth;
    r.boxHeight = balloon.boxHeight;
    r.tailX = balloon.tailX;
    r.tailY = balloon.tailY;
    r.inUse = 1;
    // A step has one set of shadow values, those of the layer it was made for. Using them for
    // another slot would give that layer a foreign shadow.
    if (src.ownStep) {
        r.shadowSize = step.shadowSize;
        r.shadowStrength = step.shadowStrength;
        r.shadowColour = step.shadowColour;
        r.shadowSoftness = step.shadowSoftness;
        r.shadowAngle = static_cast<int32_t>(step.shadowAngle);
    } else {
        // The effect plane comes back from the file, so the size that made it stays.
        r.shadowSize = oldShadow;
    }
    r.textBuffer = std::move(filed.planes.textBuffer);
    // Length and buffer are kept in agreement: without a buffer the length is 0, whatever the
    // tables say.
    r.textLength = r.textBuffer ? filed.planes.textLength : 0;
    // The palette is replaced when its size equals the state's count. If the copy cannot be
    // allocated the present palette stays, and the rebuild still succeeds.
    if (!step.palette.empty() && int(step.palette.size()) == state.paletteEntries) {
        std::unique_ptr<RgbQuad[]> palette(new (std::nothrow) RgbQuad[step.palette.size()]);
        if (palette) {
            std::copy(step.palette.begin(), step.palette.end(), palette.get());
            state.palette = std::move(palette);
        }
    }
    // Buffer and size come from the file, the position from the step's tables. A file without a
    // mask leaves these fields as they are at this point.
    if (filed.mask) {
        state.selectionMask = std::move(filed.mask);
        state.maskWidth = filed.maskWidth;
        state.maskHeight = filed.maskHeight;
        state.maskBytes = filed.maskWidth * filed.maskHeight;
        state.maskX = step.maskX;
        state.maskY = step.maskY;
    }
    return true;
}

} // namespace

int UndoStore::SourceStepFor(int slot, int position) const {
    // The nearest file at or below the position holds the layer as it was there, since a later
    // change would have filed it again. With files in steps 1 and 4, position 3 gives 1 and
    // position 5 gives 4.
    for (int n = std::min(position, m_nUndoTop); n >= 0; --n)
        if (m_steps[static_cast<size_t>(n)].HasFile(slot)) return n;
    return -1;
}

bool UndoStore::RestoreLayerFromStep(ImageState& state, int headLayer, int slot, int stepIndex,
                                     bool selectionActive) {
    settleWrite();
    // The slot must already be in the order, so a layer that comes back is added or linked before
    // its planes are restored.
    if (stepIndex < 0 || stepIndex > m_nUndoTop || !inOrder(state, headLayer, slot)) return false;
    const UndoStep& step = m_steps[static_cast<size_t>(stepIndex)];
    LayerRecord g;
    if (!rebuiltGeometry(g, step.bitsPerPixel, step.widths[slot], step.heights[slot],
                         step.canvasWidth, step.canvasHeight, step.kinds[slot]))
        return false;
    FiledPlanes filed;
    // The expected sizes come from the geometry just computed, so a file that does not belong to
    // these tables is refused before the layer is touched.
    if (!ReadLayerUndoFile(stepIndex, slot, g.colourBytes, g.alphaBytes, true, filed)) return false;
    if (!rebuildSlot(state, SlotSource{step, slot, step.layer == slot}, filed, selectionActive))
        return false;
    keepSparePlanes(filed.planes);
    return true;
}

void UndoStore::RestoreAllLayersFromStep(ImageState& state, int position, bool selectionActive) {
    settleWrite();
    if (position < 0 || position > m_nUndoTop) return;
    const UndoStep& step = m_steps[static_cast<size_t>(position)];
    // The canvas fields are set once before the slots, so they are right even when no slot has a
    // file in this step.
    state.canvasHeight = step.canvasHeight;
    state.canvasWidth = step.canvasWidth;
    state.pixelCount = step.pixelCount;
    state.paletteEntries = step.paletteEntries;
    state.bitsPerPixel = step.bitsPerPixel;
    state.imageBytes = step.imageBytes;
    state.originX = step.originX;
    state.originY = step.originY;
    for (int slot = 0; slot < kMaxLayers; ++slot) {
        LayerRecord g;
        // A slot that is unused, or that this step did not file whole, keeps what it has. InUse
        // must therefore be current before the call.
        if (!state.layers[slot].inUse || !restoredWholeFromStep(step, slot, g)) continue;
        // Each file's mask belongs to the layer that was current when it was written; the
        // step layer's own restore puts the mask back.
        FiledPlanes filed;
        // A slot that cannot be read is passed over and the others still follow. Undo and Redo
        // have tested these files before they come here.
        if (!ReadLayerUndoFile(position, slot, g.colourBytes, g.alphaBytes, false, filed)) continue;
        if (rebuildSlot(state, SlotSource{step, slot, step.layer == slot}, filed, selectionActive))
            keepSparePlanes(filed.planes);
    }
}

bool UndoStore::RestoreLayerAt(ImageState& state, int headLayer, int slot, int position,
                               bool selectionActive) {
    settleWrite();
    const int source = SourceStepFor(slot, position);
    // Records which step supplied the planes; -1 means that the initial list did.
    m_nLastSource = source;
    if (source >= 0) return RestoreLayerFromStep(state, headLayer, slot, source, selectionActive);
    return ReadLayerFromList(LayerList::Initial, state, slot);
}

// ---- Layer lists

bool UndoStore::WriteLayerList(LayerList list, const ImageState& state, int headLayer) const {
    // At position 0 the thread may be writing the initial list itself, under the same name.
    waitForWrite();
    const std::string path = LayerListFileName(list);
    FileStream f = OpenFile(path, "wb");
    if (!f) return false;
    FileBytes bytes;
    layerListBytes(state, headLayer, bytes);
    bool ok = bytes.Write(f.Get());
    ok = finishWriting(std::move(f)) && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

bool UndoStore::ReadLayerList(LayerList list, ImageState& state, int& headLayer,
                              bool selectionActive) const {
    waitForWrite();
    // The file does not say where its order starts, so the head comes from the step the list
    // describes: step 0 for the initial one and step 2 for the redo one, which Undo writes as it
    // goes from 2 to 1.
    const int listPosition = list == LayerList::Initial ? 0 : 2;
    if (m_nUndoTop < listPosition) return false;
    FileStream f = OpenFile(LayerListFileName(list), "rb");
    if (!f) return false;
    const int head = m_steps[static_cast<size_t>(listPosition)].headLayer;
    ParsedList parsed;
    // A list without layers is refused as well, so the code below can count on a last one.
    if (!parseLayerList(f.Get(), head, kNoLayer, parsed) || parsed.layers.empty()) return false;
    f.Reset();

    std::unique_ptr<RgbQuad[]> palette;
    if (!parsed.palette.empty()) {
        palette.reset(new (std::nothrow) RgbQuad[parsed.palette.size()]);
        if (!palette) return false;
        std::copy(parsed.palette.begin(), parsed.palette.end(), palette.get());
    }
    // As a rebuild of the last layer would: without a selection the mask covers it whole.
    const LayerRecord& last = parsed.layers.back().record;
    PlaneBytes mask;
    if (!selectionActive) {
        mask = AllocateBytes(static_cast<size_t>(last.alphaBytes));
        if (!mask) return false;
        std::memset(mask.get(), 1, static_cast<size_t>(last.alphaBytes));
    }

    // Everything is read and checked: only now does the state change.
    state.Load(parsed.header);
    // The work planes were made for the old canvas. They are dropped together with their sizes, so
    // that nothing takes them for planes of the new one.
    state.workColour.reset();
    state.workAlpha.reset();
    state.workSize = 0;
    state.workAlphaBytes = 0;
    state.palette = std::move(palette);
    if (mask) {
        state.selectionMask = std::move(mask);
        state.maskWidth = last.width;
        state.maskHeight = last.height;
        state.maskBytes = last.alphaBytes;
        state.maskX = last.posX;
        state.maskY = last.posY;
    }
    uint64_t listed = 0;
    std::vector<int> order;
    for (ListedLayer& l : parsed.layers) {
        LayerRecord& r = state.layers[static_cast<size_t>(l.slot)];
        // The use flag is read as an argument, before the function overwrites the record: a slot
        // in use keeps its name, an empty one takes the name from the list.
        takeListedRecord(r, std::move(l.record), r.inUse != 0);
        r.inUse = 1;
        order.push_back(l.slot);
        listed |= uint64_t(1) << l.slot;
    }
    // Slots that the list does not mention belong to later steps, so their buffers and links are
    // released.
    for (int slot = 0; slot < kMaxLayers; ++slot)
        if (!((listed >> slot) & 1)) freeSlot(state.layers[slot]);
    // The list was read along its next links from the step's head, so the order it gives
    // is the one those links and that head already describe.
    LayerOrder(state, headLayer).SetOrder(order);
    return true;
}

bool UndoStore::ReadLayerFromList(LayerList list, ImageState& state, int slot) const {
    waitForWrite();
    const int listPosition = list == LayerList::Initial ? 0 : 2;
    if (!LayerStack::IsValidLayer(slot) || m_nUndoTop < listPosition) return false;
    FileStream f = OpenFile(LayerListFileName(list), "rb");
    if (!f) return false;
    ParsedList parsed;
    // Passing the slot loads the planes of that layer alone, while the rest of the file is still
    // checked. Header and palette are parsed but not applied, so the state changes in this one
    // slot.
    if (!parseLayerList(f.Get(), m_steps[static_cast<size_t>(listPosition)].headLayer, slot,
                        parsed))
        return false;
    for (ListedLayer& l : parsed.layers) {
        if (l.slot != slot) continue;
        LayerRecord& r = state.layers[static_cast<size_t>(slot)];
        // The slot keeps its place in today's order, and its name.
        const LayerLinks links = LayerOrder::LinksOf(r);
        takeListedRecord(r, std::move(l.record), true);
        LayerOrder::SetLinks(r, links);
        r.inUse = 1;
        return true;
    }
    return false;
}

bool UndoStore::ReadBrushSource(int slot, int32_t colourBytes, int32_t alphaBytes,
                                LayerBuffers& out) const {
    waitForWrite();
    if (m_nUndoPos <= 0 || !LayerStack::IsValidLayer(slot)) return false;
    // Looks one position below the current one, which gives the layer as it was before the last
    // step. At position 0 there is no earlier state, hence the test above.
    const int source = SourceStepFor(slot, m_nUndoPos - 1);
    if (source >= 0) {
        FiledPlanes filed;
        // The sizes are those of the caller's present layer. If the layer had another size before
        // the step, the header does not match and there is no source.
        if (!ReadLayerUndoFile(source, slot, colourBytes, alphaBytes, false, filed)) return false;
        out = std::move(filed.planes);
        return true;
    }
    FileStream f = OpenFile(LayerListFileName(LayerList::Initial), "rb");
    ParsedList parsed;
    if (!f || !parseLayerList(f.Get(), m_steps[0].headLayer, slot, parsed)) return false;
    for (ListedLayer& l : parsed.layers) {
        LayerRecord& r = l.record;
        if (l.slot != slot || r.colourBytes != colourBytes || r.alphaBytes != alphaBytes) continue;
        LayerBuffers b;
        b.colourRows = std::move(r.colourRows);
        b.alphaPlane = std::move(r.alphaPlane);
        b.effectPlane = std::move(r.effectPlane);
        // The length is taken before the text buffer is moved out on the next line; in the other
        // order it would come out as 0.
        b.textLength = r.textBuffer ? r.textLength : 0;
        b.textBuffer = std::move(r.textBuffer);
        b.width = r.width;
        b.height = r.height;
        b.rowBytes = r.rowBytes;
        b.colourBytes = r.colourBytes;
        b.alphaBytes = r.alphaBytes;
        out = std::move(b);
        return true;
    }
    return false;
}

// ---- Undo and redo

// A move first makes sure that every file it will read is there whole, so that a missing
// or damaged file refuses it before anything changes.

bool UndoStore::undoFileReadable(int position, int slot) const {
    if (position < 0 || position > m_nUndoTop) return false;
    const UndoStep& step = m_steps[static_cast<size_t>(position)];
    LayerRecord g;
    // The same sizes are computed as RestoreLayerFromStep will use, so the two agree on whether a
    // file fits. Header and length are tested, not the planes.
    if (!step.HasFile(slot) ||
        !rebuiltGeometry(g, step.bitsPerPixel, step.widths[slot], step.heights[slot],
                         step.canvasWidth, step.canvasHeight, step.kinds[slot]))
        return false;
    int32_t fields[kUndoHeaderFields];
    return static_cast<bool>(
        openUndoFile(LayerUndoFileName(position, slot), g.colourBytes, g.alphaBytes, fields));
}

// What RestoreLayerAt reads slot from.
bool UndoStore::layerSourceReadable(int slot, int position) const {
    const int source = SourceStepFor(slot, position);
    if (source >= 0) return undoFileReadable(source, slot);
    return static_cast<bool>(OpenFile(LayerListFileName(LayerList::Initial), "rb"));
}

bool UndoStore::undoFilesReadable(const UndoTarget& t, int p) const {
    // Landing on position 0 reads the whole stack from the initial list and no step file.
    if (p == 0) return static_cast<bool>(OpenFile(LayerListFileName(LayerList::Initial), "rb"));
    const UndoStep& undone = m_steps[static_cast<size_t>(p + 1)];
    const UndoStep& step = m_steps[static_cast<size_t>(p)];
    const int d = undone.layer;
    const uint64_t members = orderMembers(t.state, t.headLayer);
    uint64_t rebuilt = 0;
    switch (undone.kind) {
    case kUndoLayerDeleted:
        // The layer is not in the order now but will be when the undo adds it back, so the present
        // members cannot be used to choose it.
        rebuilt = uint64_t(1) << d;
        break;
    case kUndoLayerAdded:
    case kUndoLayerPasted:
    case kUndoTextEntered:
        // Undoing an addition takes the layer out, so there are no planes to read.
        return true;
    case kUndoOrderChanged:
    case kUndoFlattened:
    case kUndoMerged: {
        const uint64_t after = stepOrderMembers(step);
        // The layers that come back, plus the step's own layer if it is in the older order. From
        // slots 0 and 2 back to 0, 1 and 2 with layer 0, slots 1 and 0 have to be readable.
        rebuilt = (after & ~members) | (after & (uint64_t(1) << d));
        break;
    }
    case kUndoImageResized:
    case kUndoCanvasRotated:
        // Tests the same two conditions as RestoreAllLayersFromStep, so the check covers the files
        // that it will open.
        for (int slot = 0; slot < kMaxLayers; ++slot) {
            LayerRecord g;
            if (t.state.layers[slot].inUse && restoredWholeFromStep(step, slot, g) &&
                !undoFileReadable(p, slot))
                return false;
        }
        // The step's own layer is restored once more after the others, to bring its mask back, so
        // its source is tested too.
        rebuilt = members & (uint64_t(1) << d);
        break;
    default:
        rebuilt = members & (uint64_t(1) << d);
        break;
    }
    for (int slot = 0; slot < kMaxLayers; ++slot)
        if ((rebuilt >> slot) & 1 && !layerSourceReadable(slot, p)) return false;
    return true;
}

bool UndoStore::redoFilesReadable(int q) const {
    const UndoStep& step = m_steps[static_cast<size_t>(q)];
    // Redoing a deletion changes the order alone, and that is kept in the table.
    if (step.kind == kUndoLayerDeleted) return true;
    if (IsWholeStackKind(step.kind)) {
        for (int slot = 0; slot < kMaxLayers; ++slot) {
            LayerRecord g;
            if (restoredWholeFromStep(step, slot, g) && !undoFileReadable(q, slot)) return false;
        }
    }
    return undoFileReadable(q, step.layer);
}

bool UndoStore::restoreSlots(UndoTarget& t, int position, uint64_t slots) {
    bool ok = true;
    for (int slot = 0; slot < kMaxLayers; ++slot)
        if ((slots >> slot) & 1 && inOrder(t.state, t.headLayer, slot))
            ok = RestoreLayerAt(t.state, t.headLayer, slot, position, t.selectionActive) && ok;
    return ok;
}

namespace {

// What crossing a step does to the stack, the same thing backwards and forwards but for the
// layer that a deletion or an addition takes out or puts back.
enum class StackMove { None, AddLayer, DeleteLayer, RestoreOrder, RestoreAll };

StackMove stackMoveFor(uint8_t kind, bool forward) {
    switch (kind) {
    case kUndoLayerDeleted:
        // A deletion is redone by restoring the recorded order, which already lacks the layer, and
        // undone by adding it with its old neighbours.
        return forward ? StackMove::RestoreOrder : StackMove::AddLayer;
    case kUndoLayerAdded:
    case kUndoLayerPasted:
    case kUndoTextEntered:
        return forward ? StackMove::AddLayer : StackMove::DeleteLayer;
    case kUndoOrderChanged:
    case kUndoFlattened:
    case kUndoMerged:
        return StackMove::RestoreOrder;
    case kUndoImageResized:
    case kUndoCanvasRotated:
        return StackMove::RestoreAll;
    default:
        return StackMove::None;
    }
}

} // namespace

bool UndoStore::MoveMayEditLayers(bool forward) const {
    // The position one move reaches, and the step it crosses.
    const int to = m_nUndoPos + (forward ? 1 : -1);
    // A move that lands on position 0 loads the list and edits no single layer, so it answers
    // false.
    if (forward ? !CanRedo() : to < 1) return false;
    // Undo crosses the step above where it lands and redo the one it lands on. From position 4,
    // undo reaches 3 and crosses step 4, while redo reaches and crosses step 5.
    const StackMove move = stackMoveFor(m_steps[size_t(forward ? to : to + 1)].kind, forward);
    return move == StackMove::AddLayer || move == StackMove::DeleteLayer;
}

bool UndoStore::beginMove(UndoTarget& t, bool forward) {
    // Comes before CanUndo and CanRedo, because a failed write shortens the history they judge.
    settleWrite();
    m_bFilesUnreadable = false;
    m_bOutOfMemory = false;
    if (!(forward ? CanRedo() : CanUndo())) return false;
    const int to = m_nUndoPos + (forward ? 1 : -1);
    if (!(forward ? redoFilesReadable(to) : undoFilesReadable(t, to))) {
        m_bFilesUnreadable = true;
        return false;
    }
    m_nLastSource = -1;
    // The position changes after the files have passed, so a refusal needs no undoing. From here
    // on m_nUndoPos is the destination, and moveStack counts on that.
    m_nUndoPos = to;
    return true;
}

bool UndoStore::moveStack(UndoTarget& t, const UndoStep& crossed, bool forward,
                          uint64_t& returned) {
    const int d = crossed.layer;
    switch (stackMoveFor(crossed.kind, forward)) {
    case StackMove::AddLayer:
        // The redo list may already hold it.
        if (forward && inOrder(t.state, t.headLayer, d)) break;
        // The neighbours noted when the step was made tell the editor where in the order the layer
        // belongs.
        return t.editor.AddLayer(d, crossed.prevLayer, crossed.nextLayer);
    case StackMove::DeleteLayer:
        return t.editor.DeleteLayer(d);
    case StackMove::RestoreOrder:
        // Slots that come back may have been rebuilt for other layers since.
        returned = RestoreLayerOrder(m_nUndoPos, t.state, t.headLayer);
        break;
    case StackMove::RestoreAll:
        RestoreAllLayersFromStep(t.state, m_nUndoPos, t.selectionActive);
        break;
    case StackMove::None:
        break;
    }
    return true;
}

bool UndoStore::Undo(UndoTarget& t) {
    if (!beginMove(t, false)) return false;
    const int p = m_nUndoPos;
    // The state at position 2 is saved whole before it is left, for Redo to load when it comes
    // back from 1.
    if (p == 1) WriteLayerList(LayerList::Redo, t.state, t.headLayer);
    if (p == 0) {
        // The list is read whole and checked before anything changes.
        if (!ReadLayerList(LayerList::Initial, t.state, t.headLayer, t.selectionActive)) {
            // Takes back the position that beginMove has already changed, so the refused undo
            // leaves the history where it was.
            ++m_nUndoPos;
            m_bFilesUnreadable = true;
            return false;
        }
        // The layer that was current may not exist in the first state; the head of the order then
        // takes its place.
        if (!inOrder(t.state, t.headLayer, t.currentLayer)) t.currentLayer = t.headLayer;
        return true;
    }

    const UndoStep& undone = m_steps[static_cast<size_t>(p + 1)];
    const int d = undone.layer;
    const int stepLayer = m_steps[static_cast<size_t>(p)].layer;
    const int currentBefore = t.currentLayer;
    // The layer that the destination step was about becomes current, if it is in the order. This
    // is done first so that the stack edit below starts from it.
    if (inOrder(t.state, t.headLayer, stepLayer)) t.currentLayer = stepLayer;
    uint64_t returned = 0;
    if (!moveStack(t, undone, false, returned)) return false;
    // After an addition is undone its layer is gone, and there is nothing left to rebuild.
    if (!inOrder(t.state, t.headLayer, d)) return true;
    // The other returning layers come first and the step's layer last. Each file read here may
    // replace the selection mask, so the mask that remains is the one filed with the step's layer.
    const bool ok = restoreSlots(t, p, returned & ~(uint64_t(1) << d));
    if (RestoreLayerAt(t.state, t.headLayer, d, p, t.selectionActive)) return ok;
    // A step that changed one layer alone is refused whole when that layer cannot come back.
    if (undone.kind == kUndoLayerChanged || undone.kind == kUndoTextEdited) {
        ++m_nUndoPos;
        t.currentLayer = currentBefore;
        m_bFilesUnreadable = true;
    }
    return false;
}

bool UndoStore::Redo(UndoTarget& t) {
    if (!beginMove(t, true)) return false;
    const int q = m_nUndoPos;
    const UndoStep& step = m_steps[static_cast<size_t>(q)];
    const int d = step.layer;
    // The counterpart of the list written in Undo. It may already contain a layer that this step
    // added, which moveStack allows for.
    if (q == 2) ReadLayerList(LayerList::Redo, t.state, t.headLayer, t.selectionActive);
    uint64_t returned = 0;
    if (!moveStack(t, step, true, returned)) return false;
    const uint64_t members = orderMembers(t.state, t.headLayer);
    // Layers can have been moved without being filed again, so the positions come from the step's
    // table, which Push filled for all slots.
    for (int slot = 0; slot < kMaxLayers; ++slot)
        if ((members >> slot) & 1) {
            t.state.layers[slot].posX = step.positions[slot].x;
            t.state.layers[slot].posY = step.positions[slot].y;
        }
    t.currentLayer = d;
    // The redone deletion has removed the step's layer, so another becomes current and no file is
    // read.
    if (step.kind == kUndoLayerDeleted) {
        // As the deletion itself did: the next layer, else the previous one.
        t.currentLayer = inOrder(t.state, t.headLayer, step.nextLayer)   ? step.nextLayer
                         : inOrder(t.state, t.headLayer, step.prevLayer) ? step.prevLayer
                                                                         : t.headLayer;
        return true;
    }
    if (!inOrder(t.state, t.headLayer, d)) return true;
    // Redo uses the step's own file, which holds the layer as it was after the edit, and not an
    // earlier source as Undo does.
    if (!RestoreLayerFromStep(t.state, t.headLayer, d, q, t.selectionActive)) return false;
    m_nLastSource = q;
    return true;
}
