/*
 * Saves and loads layered pictures as a stream made of a text line with version, head layer and
 * current layer, a binary header, a flat picture, and then the layers. A layer is a short text
 * line, a record, three planes and, for text kinds, its characters; the next links from the head
 * layer decide the order. Writing goes through BlockWriter, which remembers a failure, and clamps
 * layer fields to the limits that reading enforces. Reading builds a fresh ImageState and hands it
 * to the caller only after the last layer has passed. A separate lighter reader finds just the
 * picture's size and the place of the flat picture.
 */
#include "document/VqdFormat.h"

#include "image/LayerOrder.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedSize.h"
#include "platform/Files.h"
#include "platform/Utf.h"
#include "res/DocumentTexts.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRecordBytes = LayerRecord::kStoredBytes;
constexpr int kHeaderBytes = ImageState::kStoredBytes;
// Positions, text geometry and balloon boxes of any layer the program makes lie within this.
constexpr int32_t kMaxCoordinate = 32767;
constexpr int kMaxShadowSoftness = 255;

// Versions up to this one keep no flat picture.
constexpr int kLastVersionWithoutPicture = 30;

// Measures by seeking to the end and back, so the caller's position is unchanged on success. A
// failed step gives -1, which callers must test before using the result in arithmetic.
int64_t streamEnd(FILE* stream) {
    const long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(stream);
    if (std::fseek(stream, here, SEEK_SET) != 0) return -1;
    return end;
}

void setName(char16_t (&field)[ImageState::kNameUnits], std::u16string_view name) {
    // The whole field is cleared first because all of it goes into the file. A name too long is
    // cut to kNameUnits - 1 units, which leaves the terminating zero in place.
    std::fill(std::begin(field), std::end(field), u'\0');
    const size_t units = std::min<size_t>(name.size(), ImageState::kNameUnits - 1);
    std::copy_n(name.data(), units, field);
}

// ---- Writing

class BlockWriter {
public:
    // The stream is borrowed and not closed here. After one failed write m_ok stays false and
    // later calls write nothing, so a caller can issue several writes and test ok() once.
    explicit BlockWriter(FILE* stream) : m_stream(stream) {}

    bool ok() const { return m_ok; }
    void bytes(const void* data, size_t n) {
        if (m_ok && n > 0 && std::fwrite(data, 1, n, m_stream) != n) m_ok = false;
    }
    void fill(uint8_t value, size_t n) {
        // Long runs go out in 64 KiB pieces: 150000 bytes become 65536, 65536 and 18928.
        uint8_t block[64 * 1024];
        std::memset(block, value, sizeof block);
        while (m_ok && n > 0) {
            const size_t part = std::min(n, sizeof block);
            bytes(block, part);
            n -= part;
        }
    }
    void plane(const uint8_t* data, size_t n) {
        // A missing plane is written as zeros so that the file stays readable.
        if (data)
            bytes(data, n);
        else
            fill(0, n);
    }
    void text(const char* line) { bytes(line, std::strlen(line)); }

private:
    FILE* m_stream;
    bool m_ok = true;
};

// Where the flat picture's rows come from: the 32-bit composite (bottom row first, width x
// 4 bytes a row).
struct FlatSource {
    // Null means there is no composite; the flat picture is then written as plain 0xFF bytes. The
    // pixels are borrowed and must outlive the write.
    const uint8_t* pixels = nullptr;
    size_t stride = 0;
};

// Writes exactly imageBytes bytes on each path, because ReadVqdStream skips by that count to reach
// the first layer.
void writeFlatPicture(BlockWriter& out, const ImageState& state, const FlatSource& source) {
    const size_t imageBytes = static_cast<size_t>(state.imageBytes);
    if (!source.pixels || (state.bitsPerPixel != 8 && state.bitsPerPixel != 24)) {
        out.fill(0xFF, imageBytes);
        return;
    }
    // Rows straight from the source, a few at a time into one block; row padding and any
    // bytes past the last row are 0xFF.
    const size_t rowBytes =
        static_cast<size_t>(ZuGrim::CalcRowBytes(state.bitsPerPixel, state.canvasWidth));
    // Blocks hold about 1 MiB of whole rows, and at least one row however wide it is. With
    // 3000-byte rows that is 349 rows, so a picture 400 rows high goes out as 349 and then 51. The
    // division relies on writeVqdStream having refused a rowBytes of 0.
    const size_t rowsPerBlock = std::max<size_t>(1, (size_t(1) << 20) / rowBytes);
    std::vector<uint8_t> block(rowsPerBlock * rowBytes, 0xFF);
    size_t left = imageBytes;
    for (int y = 0; y < state.canvasHeight && left > 0;) {
        size_t filled = 0;
        for (size_t k = 0; k < rowsPerBlock && y < state.canvasHeight && filled < left; ++k, ++y) {
            uint8_t* row = block.data() + filled;
            const uint8_t* in = source.pixels + size_t(y) * source.stride;
            ZuGrim::Convert32ToCanvasRow(state, state.bitsPerPixel, row, in);
            filled += std::min(rowBytes, left - filled);
        }
        out.bytes(block.data(), filled);
        left -= filled;
    }
    out.fill(0xFF, left);
}

void clampToReadableFields(LayerRecord& r);

// Follows the next links from headLayer until kNoLayer. A layer that the chain does not reach is
// not saved.
VqdStatus writeLayers(BlockWriter& out, const ImageState& state, int headLayer) {
    bool written[kMaxLayers] = {};
    int layer = headLayer;
    uint8_t record[kRecordBytes];
    std::vector<uint8_t> textBytes;
    for (;;) {
        // The range test must come first, since layer indexes written. A layer met twice means the
        // links form a loop, which would otherwise write without end. Earlier layers are already
        // on the stream by then, so kBadState here leaves an incomplete file.
        if (!LayerStack::IsValidLayer(layer) || written[layer]) return VqdStatus::kBadState;
        written[layer] = true;
        const LayerRecord& r = state.layers[layer];
        if (r.colourBytes < 0 || r.alphaBytes < 0 || r.textLength < 0) return VqdStatus::kBadState;
        // Readers take at most 700 code units, so a longer text would shift the rest.
        const int textLength = std::min(r.textLength, LayerRecord::kMaxTextLength);

        char line[32];
        // The length is written for every kind of layer, but characters follow only for text
        // kinds. Two ints of at most 11 characters, three separators and the terminator need 26
        // bytes of the 32.
        std::snprintf(line, sizeof line, "\n %d %d", layer, textLength);
        out.text(line);
        // Clamping works on a copy, so saving does not alter the open document's layer.
        LayerRecord stored;
        stored.CopyFieldsFrom(r);
        clampToReadableFields(stored);
        stored.Store(record);
        out.bytes(record, sizeof record);
        out.plane(r.colourRows.get(), static_cast<size_t>(r.colourBytes));
        out.plane(r.alphaPlane.get(), static_cast<size_t>(r.alphaBytes));
        // The effect plane has no size of its own: it shares alphaBytes with the alpha plane, and
        // readLayer counts on the same size and order.
        out.plane(r.effectPlane.get(), static_cast<size_t>(r.alphaBytes));
        if (IsTextKind(r.kind)) {
            // Starts as zeros, so a layer without a text buffer still writes as many bytes as its
            // length line announces.
            textBytes.assign(2 * static_cast<size_t>(textLength), 0);
            if (r.textBuffer)
                for (int i = 0; i < textLength; ++i)
                    StoreLE16(&textBytes[2 * size_t(i)], static_cast<uint16_t>(r.textBuffer[i]));
            out.bytes(textBytes.data(), textBytes.size());
        }
        if (!out.ok()) return VqdStatus::kWriteFailed;
        if (r.NextLayer() == kNoLayer) return VqdStatus::kOk;
        layer = r.NextLayer();
    }
}

std::u16string absolutePath(std::u16string_view path) {
    // Passing an error code makes a failed lookup return here instead of throwing; the path then
    // comes back as it was given.
    std::error_code error;
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::path(Utf16ToUtf8(path)), error);
    if (error) return std::u16string(path);
    return Utf8ToUtf16(absolute.string());
}

// ---- Reading

class BlockReader {
public:
    explicit BlockReader(FILE* stream) : m_stream(stream) {
        // The length, when the stream has one, lets a short file fail before its sizes are
        // allocated.
        const long here = std::ftell(stream);
        if (here >= 0 && std::fseek(stream, 0, SEEK_END) == 0) {
            const long end = std::ftell(stream);
            if (std::fseek(stream, here, SEEK_SET) == 0 && end >= here) m_end = end;
        }
    }

    FILE* stream() const { return m_stream; }
    // A read of 0 bytes succeeds without touching data, so an empty plane or text needs no special
    // case.
    bool read(void* data, size_t n) { return n == 0 || std::fread(data, 1, n, m_stream) == n; }
    // False when the stream is known to end before n more bytes.
    bool has(int64_t n) const {
        // Without a known length the answer is yes, and a short stream shows up later as a failed
        // read.
        if (m_end < 0) return true;
        const long here = std::ftell(m_stream);
        return here >= 0 && n <= m_end - here;
    }
    bool skip(int64_t n) {
        // Seeking past the end of a file can succeed, so the length test is what catches a flat
        // picture that is cut short.
        if (!has(n)) return false;
        return n == 0 || std::fseek(m_stream, static_cast<long>(n), SEEK_CUR) == 0;
    }

private:
    FILE* m_stream;
    int64_t m_end = -1;
};

// The version written by this code has to be in this list, or saved files would not open again.
bool isKnownVersion(int version) {
    return version == 36 || version == kVqdWriteVersion || version == 362;
}

VqdStatus readVersionLine(FILE* stream, int& version, int& headLayer, int& currentLayer) {
    if (!ScanVqdInt(stream, version) || !ScanVqdInt(stream, headLayer) ||
        !ScanVqdInt(stream, currentLayer))
        return VqdStatus::kBadFile;
    // Judged after all three numbers are in, so a damaged line counts as kBadFile, and kBadVersion
    // is kept for a well-formed line with another version.
    if (!isKnownVersion(version)) return VqdStatus::kBadVersion;
    if (!LayerStack::IsValidLayer(headLayer)) return VqdStatus::kBadFile;
    return VqdStatus::kOk;
}

VqdStatus readHeader(BlockReader& in, ImageState& state) {
    uint8_t header[kHeaderBytes];
    if (!in.read(header, sizeof header)) return VqdStatus::kBadFile;
    state.Load(header);
    // Has to pass before the product below is formed from width and height.
    if (!IsReadableVqdHeader(state)) return VqdStatus::kBadFile;
    // Source types above kFormatNativeAlt are read as kFormatNative.
    if (state.sourceType > kFormatNativeAlt) state.sourceType = kFormatNative;
    state.pixelCount = state.canvasWidth * state.canvasHeight;
    return VqdStatus::kOk;
}

bool isCoordinate(int32_t v) {
    return v >= -kMaxCoordinate && v <= kMaxCoordinate;
}

// Every shadow size a layer can hold is read (its plane comes from the file); the
// softness divides, so it stays within the range whose divisor is positive.
bool hasSaneFields(const LayerRecord& r) {
    for (int32_t v : {r.posX, r.posY, r.textX, r.textY, r.fontHeight, r.boxX, r.boxY, r.boxWidth,
                      r.boxHeight, r.tailX, r.tailY})
        if (!isCoordinate(v)) return false;
    // Width, height and byte counts are not looked at here; hasDerivedSizes covers them.
    return r.kind <= kLayerFloating && r.shadowSoftness >= 0 &&
           r.shadowSoftness <= kMaxShadowSoftness && (r.hasPicture == 0 || r.hasPicture == 1);
}

// The record as written: fields beyond what hasSaneFields accepts are brought to its
// nearest limit, so a saved file always opens again.
void clampToReadableFields(LayerRecord& r) {
    // For example a posX of 40000 is stored as 32767, a softness of -3 as 0 and a hasPicture of 5
    // as 1. These limits and those in hasSaneFields must change together.
    for (int32_t* v : {&r.posX, &r.posY, &r.textX, &r.textY, &r.fontHeight, &r.boxX, &r.boxY,
                       &r.boxWidth, &r.boxHeight, &r.tailX, &r.tailY})
        *v = std::clamp(*v, -kMaxCoordinate, kMaxCoordinate);
    r.shadowSoftness = std::clamp(r.shadowSoftness, 0, kMaxShadowSoftness);
    r.hasPicture = r.hasPicture != 0 ? 1 : 0;
}

// The plane sizes the reader rebuilds the layer with must be the ones the file stores.
bool hasDerivedSizes(const LayerRecord& r, const ImageState& state) {
    if (PictureSizeError(r.width, r.height)) return false;
    // A layer may be larger than the canvas but not smaller in either direction.
    if (r.width < state.canvasWidth || r.height < state.canvasHeight) return false;
    // The sizes are worked out again in a scratch record and compared with the stored ones, so a
    // byte count from the file cannot disagree with the layer's width and height.
    LayerRecord geometry;
    ZuGrim::SetLayerGeometry(geometry, state.bitsPerPixel, r.width, r.height);
    // Text layers have a colour plane of the same size as the alpha plane, with rows of width
    // bytes, so the geometry computed for the picture's depth is adjusted before comparing.
    if (IsTextKind(r.kind)) {
        geometry.colourBytes = geometry.alphaBytes;
        geometry.rowBytes = geometry.width;
    }
    return geometry.width == r.width && geometry.height == r.height &&
           geometry.colourBytes == r.colourBytes && geometry.alphaBytes == r.alphaBytes &&
           geometry.rowBytes == r.rowBytes;
}

// Reads in the order writeLayers uses: record, colour, alpha, effect, then text. The slot must
// already be a valid layer number, and textLength must lie between 0 and kMaxTextLength; both are
// settled by ReadVqdStream.
VqdStatus readLayer(BlockReader& in, ImageState& state, int version, int slot, int textLength) {
    uint8_t raw[kRecordBytes] = {};
    // Older versions store a shorter record; what they lack stays 0.
    if (!in.read(raw, static_cast<size_t>(LayerStack::GetLayerRecordSize(version))))
        return VqdStatus::kBadFile;
    LayerRecord& r = state.layers[slot];
    r.Load(raw, kRecordBytes);
    // For version 36 these three fields get fixed values, whatever Load produced from the record.
    if (version == 36) {
        r.lineSpacing = 10;
        r.widthPercent = 100;
        r.textFormat = 0;
    }
    // Must come before the allocations, because they and InitLayer take their sizes from this
    // record.
    if (!IsReadableLayerRecord(r, state)) return VqdStatus::kBadFile;
    // A floating selection is saved as the raster layer it becomes when dropped.
    if (r.kind == kLayerFloating) r.kind = kLayerRaster;
    // The file may hold names that fill the whole field, so the last unit is forced to zero to end
    // the string.
    r.name[LayerRecord::kNameUnits - 1] = u'\0';
    r.fontFace[LayerRecord::kFontFaceUnits - 1] = u'\0';
    const bool text = IsTextKind(r.kind);
    const int64_t textBytes = text ? 2 * int64_t(textLength) : 0;
    // Done in 64 bits and before anything is allocated, so large sizes from a short file fail
    // early. A text layer with colourBytes and alphaBytes of 120000 and 10 characters needs 360020
    // more bytes.
    if (!in.has(int64_t(r.colourBytes) + 2 * int64_t(r.alphaBytes) + textBytes))
        return VqdStatus::kBadFile;

    // Set aside because InitLayer sets up this same record; both values are written back after it.
    const uint8_t shadowSize = r.shadowSize;
    const int32_t hasPicture = r.hasPicture;
    // The planes are read whole below (their sizes are the geometry's, checked above), so
    // they are taken unfilled; the one mask is made after the last layer.
    LayerBuffers planes;
    planes.colourRows = AllocateBytes(static_cast<size_t>(r.colourBytes));
    planes.alphaPlane = AllocateBytes(static_cast<size_t>(r.alphaBytes));
    planes.effectPlane = AllocateBytes(static_cast<size_t>(r.alphaBytes));
    planes.colourBytes = r.colourBytes;
    planes.alphaBytes = r.alphaBytes;
    LayerStack::InitArgs a = LayerStack::InitArgs::ForSlot(state, slot);
    a.x = r.posX;
    a.y = r.posY;
    a.width = r.width;
    a.height = r.height;
    a.kind = r.kind;
    a.planes = &planes;
    a.keepMask = true;
    if (!LayerStack(state, slot).InitLayer(a)) return VqdStatus::kBadFile;
    // The effect plane comes from the file, so its shadow size and picture flag stay too.
    r.shadowSize = shadowSize;
    r.hasPicture = hasPicture;
    r.inUse = 1;

    // The reads go through r, not planes, since the record holds the buffers once InitLayer has
    // succeeded.
    if (!in.read(r.colourRows.get(), static_cast<size_t>(r.colourBytes)) ||
        !in.read(r.alphaPlane.get(), static_cast<size_t>(r.alphaBytes)) ||
        !in.read(r.effectPlane.get(), static_cast<size_t>(r.alphaBytes)))
        return VqdStatus::kBadFile;
    // A layer without a shadow stores a plane of zeros, which then needs no memory of its own.
    const uint8_t* effect = r.effectPlane.get();
    // Comparing the plane with itself shifted by one byte shows that each byte equals the next;
    // with the first byte 0, all of them are 0. The size test protects both effect[0] and the
    // subtraction of 1.
    if (r.alphaBytes > 0 && effect[0] == 0 &&
        std::memcmp(effect, effect + 1, static_cast<size_t>(r.alphaBytes) - 1) == 0)
        ZeroBytes(r.effectPlane.get(), static_cast<size_t>(r.alphaBytes));
    if (text) {
        std::vector<uint8_t> bytes(static_cast<size_t>(textBytes));
        if (!in.read(bytes.data(), bytes.size())) return VqdStatus::kBadFile;
        // One unit more than textLength, for the terminator, which textLength does not count. The
        // characters are stored low byte first, so they are put together one by one and do not
        // depend on the machine's byte order.
        auto buffer = std::make_unique<char16_t[]>(static_cast<size_t>(textLength) + 1);
        for (int i = 0; i < textLength; ++i)
            buffer[i] = static_cast<char16_t>(LoadLE16(&bytes[2 * size_t(i)]));
        buffer[textLength] = u'\0';
        r.textBuffer = std::move(buffer);
        r.textLength = textLength;
    }
    return VqdStatus::kOk;
}

} // namespace

// A fixed set, so the locale has no influence. EOF is not in it, which ends the skipping loop in
// ScanVqdInt.
static bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a decimal number with an optional sign after any white space. Missing digits or a number
// outside the int range return false and leave value as it was, though the characters read are
// gone from the stream.
bool ScanVqdInt(FILE* stream, int& value) {
    int c;
    do
        c = std::getc(stream);
    while (isSpace(c));
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(stream);
    }
    if (c < '0' || c > '9') return false;
    int64_t magnitude = 0;
    while (c >= '0' && c <= '9') {
        magnitude = magnitude * 10 + (c - '0');
        // Allows 2147483648 so that -2147483648 can be read; without a minus sign that number is
        // refused after the loop. Testing at each digit also keeps the 64-bit magnitude from
        // overflowing on a long run of digits.
        if (magnitude > int64_t(INT32_MAX) + 1) return false;
        c = std::getc(stream);
    }
    // The character after the last digit goes back, since the binary header or record begins right
    // behind a number and would lose its first byte.
    if (c != EOF) std::ungetc(c, stream);
    const int64_t v = negative ? -magnitude : magnitude;
    if (v > INT32_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// Documents are 24-bit without a palette; a palette count with no stored palette would be
// read through a null pointer later.
bool IsReadableVqdHeader(const ImageState& header) {
    if (PictureSizeError(header.canvasWidth, header.canvasHeight)) return false;
    if (header.bitsPerPixel != 24 || header.paletteEntries != 0) return false;
    const int64_t rowBytes = ZuGrim::CalcRowBytes(24, header.canvasWidth);
    // The same equality that writeVqdStream demands. The skip over the flat picture uses
    // imageBytes, so a wrong count would put the reader in the middle of other data.
    return header.imageBytes == rowBytes * header.canvasHeight;
}

bool IsReadableLayerRecord(const LayerRecord& record, const ImageState& header) {
    return hasSaneFields(record) && hasDerivedSizes(record, header);
}

std::u16string_view VqdStatusMessage(VqdStatus status) {
    switch (status) {
    case VqdStatus::kBadVersion:
        return u"VQD 형식의 버전이 상이함";
    case VqdStatus::kBadFile:
        return DocumentText::kCannotOpen;
    // The remaining statuses have no text here, failures such as kWriteFailed included, so an
    // empty result does not mean success.
    default:
        return {};
    }
}

namespace {

VqdStatus writeVqdStream(FILE* stream, std::u16string_view imageName, const ImageState& state,
                         int headLayer, int currentLayer, const FlatSource& flat) {
    if (!stream) return VqdStatus::kCannotOpen;
    // These checks run before the first byte goes out, so a kBadState from here leaves the stream
    // untouched, unlike one from writeLayers.
    if (PictureSizeError(state.canvasWidth, state.canvasHeight)) return VqdStatus::kBadState;
    const int64_t rowBytes = ZuGrim::CalcRowBytes(state.bitsPerPixel, state.canvasWidth);
    if (rowBytes <= 0 || state.imageBytes != rowBytes * state.canvasHeight)
        return VqdStatus::kBadState;

    BlockWriter out(stream);
    char line[48];
    std::snprintf(line, sizeof line, "\n%d %d %d", kVqdWriteVersion, headLayer, currentLayer);
    out.text(line);
    uint8_t header[kHeaderBytes];
    state.Store(header);
    char16_t name[ImageState::kNameUnits];
    setName(name, imageName);
    // The name occupies the start of the stored header and is replaced there in the bytes, so the
    // caller's state keeps its own imageName.
    for (int i = 0; i < ImageState::kNameUnits; ++i)
        StoreLE16(header + 2 * i, static_cast<uint16_t>(name[i]));
    out.bytes(header, sizeof header);
    writeFlatPicture(out, state, flat);
    if (!out.ok()) return VqdStatus::kWriteFailed;
    return writeLayers(out, state, headLayer);
}

// The composite as a flat source, or null when it does not have the canvas's size.
bool compositeSource(const ImageState& state, std::span<const uint8_t> composite,
                     FlatSource& flat) {
    // An empty composite is accepted and leaves flat without pixels. Otherwise the size must match
    // at 4 bytes a pixel: 640 x 480 needs 1228800 bytes.
    if (composite.empty()) return true;
    if (composite.size() != size_t(state.canvasWidth) * size_t(state.canvasHeight) * 4)
        return false;
    flat.pixels = composite.data();
    flat.stride = size_t(state.canvasWidth) * 4;
    return true;
}

} // namespace

VqdStatus WriteVqdStream(FILE* stream, std::u16string_view imageName, const ImageState& state,
                         int headLayer, int currentLayer, std::span<const uint8_t> composite) {
    if (!stream) return VqdStatus::kCannotOpen;
    FlatSource flat;
    if (!compositeSource(state, composite, flat)) return VqdStatus::kBadState;
    return writeVqdStream(stream, imageName, state, headLayer, currentLayer, flat);
}

VqdStatus ReadVqdStream(FILE* stream, std::u16string_view path, ImageState& state, int& headLayer,
                        int& currentLayer) {
    if (!stream) return VqdStatus::kCannotOpen;
    int version = 0, head = kNoLayer, current = kNoLayer;
    VqdStatus status = readVersionLine(stream, version, head, current);
    if (status != VqdStatus::kOk) return status;
    BlockReader in(stream);
    // Everything is loaded into a separate state, so a failure at any point leaves the caller's
    // state, headLayer and currentLayer as they were.
    auto fresh = std::make_unique<ImageState>();
    if ((status = readHeader(in, *fresh)) != VqdStatus::kOk) return status;
    setName(fresh->imageName, path);
    // The flat picture is passed over without being decoded, as the document is rebuilt from its
    // layers.
    if (!in.skip(fresh->imageBytes)) return VqdStatus::kBadFile;

    bool seen[kMaxLayers] = {};
    // The slot on the next layer line must equal this: first the head, then the previous layer's
    // next link. If head is 2 and layer 2 links to 0, the lines must name 2 and then 0.
    int expected = head;
    std::vector<int> order;
    for (;;) {
        int slot = kNoLayer, textLength = 0;
        if (!ScanVqdInt(stream, slot) || !ScanVqdInt(stream, textLength))
            return VqdStatus::kBadFile;
        // Because expected has already passed IsValidLayer, this match also makes slot valid as an
        // index for seen and layers.
        if (slot != expected || textLength < 0) return VqdStatus::kBadFile;
        textLength = std::min(textLength, LayerRecord::kMaxTextLength);
        seen[slot] = true;
        if ((status = readLayer(in, *fresh, version, slot, textLength)) != VqdStatus::kOk)
            return status;
        order.push_back(slot);
        const int next = fresh->layers[slot].NextLayer();
        if (next == kNoLayer) {
            // The whole-picture mask of the last layer read, as building it leaves one.
            const LayerRecord& last = fresh->layers[slot];
            auto mask = AllocateBytes(static_cast<size_t>(last.alphaBytes));
            if (!mask) return VqdStatus::kBadFile;
            std::memset(mask.get(), 1, static_cast<size_t>(last.alphaBytes));
            // Has to happen before the state is moved out below, since last refers to a layer
            // inside fresh.
            fresh->AdoptMask(std::move(mask), last);
            break;
        }
        // The range test comes first because next indexes seen. Refusing a layer already read ends
        // a looped chain, so the loop runs at most kMaxLayers times.
        if (!LayerStack::IsValidLayer(next) || seen[next]) return VqdStatus::kBadFile;
        expected = next;
    }
    // The file's next links gave this order; each prev link is taken from it, not the file.
    LayerOrder(*fresh, head).SetOrder(order);

    state = std::move(*fresh);
    headLayer = head;
    currentLayer = current;
    return VqdStatus::kOk;
}

VqdStatus ReadVqdFile(std::u16string_view path, ImageState& state, int& headLayer,
                      int& currentLayer) {
    const FileStream file = OpenFileUtf16(path, "rb");
    if (!file) return VqdStatus::kCannotOpen;
    // The path is passed on because it also becomes the image name of the loaded state.
    return ReadVqdStream(file.Get(), path, state, headLayer, currentLayer);
}

// Fills info step by step and returns early on the first problem, leaving the later fields at
// their defaults. A caller can thus tell a file that opened from one whose size is known, and that
// from one whose flat picture can be drawn.
VqdPictureInfo ReadVqdPictureInfo(FILE* stream) {
    VqdPictureInfo info;
    if (!stream) return info;
    info.opened = true;
    int head = 0, current = 0;
    if (!ScanVqdInt(stream, info.version) || !ScanVqdInt(stream, head) ||
        !ScanVqdInt(stream, current) || info.version <= kLastVersionWithoutPicture)
        return info;
    // Taken right after the three numbers, so this is the offset of the header's first byte, from
    // which flatOffset is counted.
    const long start = std::ftell(stream);
    uint8_t bytes[kHeaderBytes];
    if (start < 0 || std::fread(bytes, 1, sizeof bytes, stream) != sizeof bytes) return info;
    auto header = std::make_unique<ImageState>();
    header->Load(bytes);
    if (PictureSizeError(header->canvasWidth, header->canvasHeight)) return info;
    info.width = header->canvasWidth;
    info.height = header->canvasHeight;
    info.bitsPerPixel = header->bitsPerPixel;
    info.flatOffset = int64_t(start) + kHeaderBytes;
    const int64_t imageBytes = header->imageBytes;
    const int64_t end = streamEnd(stream);
    // The flat picture must be 24-bit, hold at least all its rows and lie wholly inside the file.
    // Extra bytes after the rows are allowed here, while IsReadableVqdHeader insists on the exact
    // count. An unknown end, -1, makes it not drawable.
    info.drawable = info.bitsPerPixel == 24 &&
                    imageBytes >= int64_t(ZuGrim::CalcRowBytes(24, info.width)) * info.height &&
                    end >= 0 && imageBytes <= end - info.flatOffset;
    return info;
}

VqdPictureInfo ReadVqdSize(std::u16string_view path) {
    const FileStream file = OpenFileUtf16(path, "rb");
    return ReadVqdPictureInfo(file.Get());
}

std::u16string VqdImageName(std::u16string_view path) {
    // A relative path is resolved against the current directory at the time of the call, so a
    // later change of directory gives another name for the same path.
    return absolutePath(path);
}
