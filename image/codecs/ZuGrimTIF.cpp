/*
 * Moves pictures between TIFF streams and the base class's bottom-up rows through libtiff, calling
 * libjpeg directly for one kind of YCbCr page. Decode opens the stream through callbacks, selects
 * the page or a smaller copy of it, creates the picture and passes it to one of five readers
 * chosen by sample layout; orientation is applied last, to the finished picture. These steps
 * return null or a constant reason, which Decode joins with the first message libtiff left in the
 * Client. Encode opens the stream the same way and writes a page whose photometric and compression
 * follow from depth and palette. The Client must outlive the TIFF handle, as the callbacks work on
 * it.
 */
#include "image/codecs/ZuGrimTIF.h"

#include "image/ZuGrimFile.h"
#include "platform/CheckedSize.h"

#include <tiffio.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

constexpr const char* kOpenFailed = "Error encountered while opening TIFF file";
constexpr const char* kNoPage = "Error: page not present in TIFF file";
constexpr const char* kNoRaster = "No space for raster buffer";
constexpr const char* kCorrupted = "Corrupted TIFF file!";
constexpr const char* kNoStream = "invalid file pointer";
constexpr const char* kInitFailed = "initialization fail";
constexpr const char* kSaveFailed = "Error saving TIFF file";
constexpr const char* kNoMemory = "can't allocate memory";

// libtiff allocates no single block larger than the RGBA raster of the largest picture.
constexpr tmsize_t kMaxLibtiffBlock = static_cast<tmsize_t>(kMaxPicturePixels * 4);

// The handle is the Client that OpenStream passed to libtiff, so a callback finds its stream and
// base without any global state.
ZuGrimTIF::Client& clientOf(thandle_t handle) {
    return *static_cast<ZuGrimTIF::Client*>(handle);
}

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t n) {
    // Negative counts must not reach the cast to size_t, where -1 would become an enormous length.
    if (n <= 0) return 0;
    return static_cast<tmsize_t>(clientOf(handle).file->Read(buffer, 1, static_cast<size_t>(n)));
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t n) {
    if (n <= 0) return 0;
    return static_cast<tmsize_t>(clientOf(handle).file->Write(buffer, 1, static_cast<size_t>(n)));
}

// libtiff's offset 0 is client.base in the stream: for a TIFF that starts at byte 100, offset 8 is
// byte 108. The result is the new position in libtiff's terms, or the all-ones value on failure.
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    ZuGrimTIF::Client& client = clientOf(handle);
    constexpr toff_t kFailed = static_cast<toff_t>(-1);
    // SEEK_CUR and SEEK_END offsets may be negative, carried in the unsigned type.
    auto signedOffset = static_cast<int64_t>(offset);
    if (whence == SEEK_SET) {
        // Offsets come from the file and can be huge. With a base of 100, anything above the
        // largest int64_t less 100 would overflow the addition below.
        if (offset > static_cast<toff_t>(std::numeric_limits<int64_t>::max() - client.base))
            return kFailed;
        signedOffset += client.base;
    }
    if (client.file->Seek(signedOffset, whence) != 0) return kFailed;
    int64_t at = 0;
    // A relative seek can land before the start of the TIFF. The subtraction would then wrap to a
    // huge unsigned offset, so it counts as a failure.
    if (client.file->GetPos(&at) != 0 || at < client.base) return kFailed;
    return static_cast<toff_t>(at - client.base);
}

// The stream belongs to whoever made it; libtiff's close leaves it open.
int closeProc(thandle_t) {
    return 0;
}

// The size counts from the TIFF's own start. A negative answer from the stream is below any base
// and gives 0.
toff_t sizeProc(thandle_t handle) {
    ZuGrimTIF::Client& client = clientOf(handle);
    const int64_t end = client.file->Size();
    return end < client.base ? 0 : static_cast<toff_t>(end - client.base);
}

// 0 tells libtiff that the stream cannot be mapped, so it reads through readProc.
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

// Later messages are often consequences of the first, so they are dropped. A text longer than 511
// characters is cut by vsnprintf.
void keepFirst(std::string& kept, const char* module, const char* format, va_list args) {
    if (!kept.empty()) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    kept = module && *module ? std::string(module) + ": " + text : std::string(text);
}

int errorHandler(TIFF*, void* user, const char* module, const char* format, va_list args) {
    keepFirst(static_cast<ZuGrimTIF::Client*>(user)->firstError, module, format, args);
    return 1; // handled: libtiff's global handler is not called
}

// Warnings are kept apart from errors because Encode takes a filled firstError as a failure.
int warningHandler(TIFF*, void* user, const char* module, const char* format, va_list args) {
    keepFirst(static_cast<ZuGrimTIF::Client*>(user)->firstWarning, module, format, args);
    return 1;
}

// TIFFClose can still call back into the stream, so a Client has to be declared before the handle
// that uses it and is then destroyed after it.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// A resolution or position from a float tag as a whole number, NaN and the far out clamped.
double truncatedTag(double value, double low, double high) {
    // clamp would let NaN through, and casting NaN to an integer is undefined. Infinity ends at
    // high, and 71.9 becomes 71.
    if (std::isnan(value)) return 0;
    return std::trunc(std::clamp(value, low, high));
}

// For tags that libtiff hands out as 16 bits. TIFFGetField writes through the pointer in the tag's
// own width, so a 32-bit tag such as the image width would overrun value; fieldOr32 is for those.
uint16_t fieldOr(TIFF* tif, ttag_t tag, uint16_t absent) {
    uint16_t value = absent;
    if (!TIFFGetField(tif, tag, &value)) return absent;
    return value;
}

uint32_t fieldOr32(TIFF* tif, ttag_t tag, uint32_t absent) {
    uint32_t value = absent;
    if (!TIFFGetField(tif, tag, &value)) return absent;
    return value;
}

// L*a*b* with TIFF's D50 reference white to gamma-encoded sRGB, as blue, green, red bytes.
// The matrix takes D50 XYZ straight to linear sRGB (Bradford-adapted to sRGB's D65).
void labToBgr(double lightness, double a, double b, uint8_t* out) {
    constexpr double kWhite[3] = {0.96422, 1.0, 0.82521};
    constexpr double kToRgb[3][3] = {{3.1338561, -1.6168667, -0.4906146},
                                     {-0.9787684, 1.9161415, 0.0334540},
                                     {0.0719453, -0.2289914, 1.4052427}};
    // Above the edge the inverse curve is a cube, below it a straight line. Both give about
    // 0.00886 at 6/29, so they meet without a step.
    constexpr double kEdge = 6.0 / 29.0;
    auto inverse = [](double t) {
        return t > kEdge ? t * t * t : 3 * kEdge * kEdge * (t - 4.0 / 29.0);
    };
    // Lightness 100 with a and b at 0 gives fy = 1 and so the reference white itself, which the
    // matrix takes to about 1, 1, 1 and the bytes to 255.
    const double fy = (lightness + 16) / 116;
    const double xyz[3] = {kWhite[0] * inverse(fy + a / 500), kWhite[1] * inverse(fy),
                           kWhite[2] * inverse(fy - b / 200)};
    for (int c = 0; c < 3; ++c) {
        const double linear = kToRgb[c][0] * xyz[0] + kToRgb[c][1] * xyz[1] + kToRgb[c][2] * xyz[2];
        // Lab reaches colours outside sRGB, whose linear values fall below 0 or above 1. Clamping
        // here keeps the negative ones from pow and the result within a byte.
        const double clamped = std::clamp(linear, 0.0, 1.0);
        const double encoded =
            clamped <= 0.0031308 ? 12.92 * clamped : 1.055 * std::pow(clamped, 1 / 2.4) - 0.055;
        // c runs over red, green, blue, while the picture's pixels start with blue.
        out[2 - c] = static_cast<uint8_t>(std::lround(encoded * 255));
    }
}

// A colour channel that libtiff's RGBA raster keeps premultiplied, back over its alpha.
uint8_t unpremultiplied(uint32_t stored, uint32_t alpha) {
    if (alpha == 255) return static_cast<uint8_t>(stored);
    // No colour can be recovered at alpha 0, and the division below needs a divisor.
    if (alpha == 0) return 0;
    // Half the divisor is added for rounding: 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
    // stored value above its alpha would pass 255 and is cut.
    return static_cast<uint8_t>(std::min<uint32_t>(255, (stored * 255 + alpha / 2) / alpha));
}

// The same at 16 bits, where a nearly transparent pixel still holds its colour.
uint16_t unpremultiplied16(uint32_t stored, uint32_t alpha) {
    if (alpha == 0xFFFF) return static_cast<uint16_t>(stored);
    if (alpha == 0) return 0;
    // The largest product, 65535 x 65535, plus half of the largest alpha still fits into 32 bits,
    // so no wider type is needed.
    return static_cast<uint16_t>(std::min<uint32_t>(0xFFFF, (stored * 0xFFFF + alpha / 2) / alpha));
}

// Null when memory runs out. The words are not initialised, so whoever fills the raster must cover
// all of it.
std::unique_ptr<uint32_t[]> allocateWords(size_t n) {
    return std::unique_ptr<uint32_t[]>(new (std::nothrow) uint32_t[n]);
}

// The luma coefficients of a JPEG-compressed YCbCr page of 8-bit samples when they are not
// libjpeg's (BT.601): libtiff would have libjpeg turn such a page into RGB with the wrong
// ones, so libjpeg decodes its samples unconverted and they are turned here. Null for every
// other page.
const float* ownLumaOfJpegYCbCr(TIFF* tif) {
    if (fieldOr(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) != COMPRESSION_JPEG ||
        fieldOr(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) != PHOTOMETRIC_YCBCR ||
        fieldOr(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) != PLANARCONFIG_CONTIG ||
        fieldOr(tif, TIFFTAG_SAMPLESPERPIXEL, 1) != 3 ||
        fieldOr(tif, TIFFTAG_BITSPERSAMPLE, 1) != 8)
        return nullptr;
    float* luma = nullptr;
    // The defaulted call supplies the standard's coefficients when the tag is absent, so such a
    // page ends as null below. The pointer leads into libtiff's data for the current directory and
    // must not be used after changing to another.
    if (!TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRCOEFFICIENTS, &luma) || !luma) return nullptr;
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(luma[k])) return nullptr;
    // Green is the divisor in YCbCrToRgb. Written as a negation, the test turns away anything that
    // is not above zero.
    if (!(luma[1] > 0.0f)) return nullptr;
    const float bt601[3] = {0.299f, 0.587f, 0.114f};
    // The tolerance absorbs the rounding of coefficients stored as fractions. BT.709's 0.2126,
    // 0.7152, 0.0722 are far outside it and are returned.
    for (int k = 0; k < 3; ++k)
        if (std::fabs(luma[k] - bt601[k]) > 1e-4f) return luma;
    return nullptr;
}

// TIFF's YCbCr to RGB with the page's coefficients and reference black and white, packed as
// libtiff's RGBA raster packs a pixel.
struct YCbCrToRgb {
    float red, green, blue; // luma coefficients
    float reference[6];

    uint32_t operator()(int y, int cb, int cr) const {
        // Stretches a sample from channel k's pair of reference black and white onto range. Luma
        // with the pair 16, 235 maps 16 to 0 and 235 to 255; chroma with the pair 128, 255 maps
        // 128 to 0 and 255 to 127. Equal references would divide by zero, so a span of 1 stands
        // in.
        auto code = [this](int c, int k, float range) {
            const float span = reference[2 * k + 1] - reference[2 * k];
            return (float(c) - reference[2 * k]) * range / (span != 0.0f ? span : 1.0f);
        };
        const float luma = code(y, 0, 255.0f), blueDiff = code(cb, 1, 127.0f),
                    redDiff = code(cr, 2, 127.0f);
        const float r = luma + redDiff * (2.0f - 2.0f * red);
        const float b = luma + blueDiff * (2.0f - 2.0f * blue);
        // Solves luma = red x r + green x g + blue x b for g. It uses r and b before they are
        // clamped to bytes, since clamped values would no longer fit the equation.
        const float g = (luma - blue * b - red * r) / green;
        auto byte = [](float v) {
            return uint32_t(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 255.0f)));
        };
        // Red goes into the lowest byte and alpha is a full 255, so readRgba's division by alpha
        // leaves these colours as they are.
        return byte(r) | byte(g) << 8 | byte(b) << 16 | 0xFF000000u;
    }
};

// One JPEG strip or tile as libjpeg leaves it when asked for no colour conversion: full-size
// Y, Cb and Cr samples, the chroma upsampled as libjpeg does for RGB. Plain structs only, as
// libjpeg reports a failure by a jump out of the guarded call.
struct JpegChunk {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    // Set at the start of decodeJpegChunk and valid only while that call runs.
    std::jmp_buf jump;
};

// libjpeg requires that its error exit does not return. The jump skips the frames in between
// without running destructors, so nothing that needs one may live there.
[[noreturn]] void jpegChunkFailed(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegChunk*>(cinfo->client_data)->jump, 1);
}

// Replaces libjpeg's default, which prints messages to stderr.
void jpegChunkSilent(j_common_ptr) {}

// Decodes the chunk's tables (when the page keeps them apart) and data into out, rows of
// width x 3 samples; rows and columns past the chunk's own are cut. False when libjpeg
// refuses the data or it is not three components.
bool decodeJpegChunk(JpegChunk& chunk, const uint8_t* tables, uint32_t tableBytes,
                     const uint8_t* data, size_t bytes, uint32_t width, uint32_t rows,
                     uint8_t* out) {
    jpeg_decompress_struct& cinfo = chunk.cinfo;
    // A failure inside libjpeg comes back here with a non-zero value. Destroying the decompressor
    // also frees the line buffer, which belongs to its image pool.
    if (setjmp(chunk.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // A tables-only stream leaves its quantisation and Huffman tables in cinfo, where the data
    // read next finds them. FALSE lets the header call accept a stream without an image.
    if (tables && tableBytes > 0) {
        jpeg_mem_src(&cinfo, tables, tableBytes);
        (void)jpeg_read_header(&cinfo, FALSE);
    }
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(bytes));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.num_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Equal colour spaces on both sides switch the conversion off. The input side is set outright
    // because libjpeg otherwise guesses it from markers and component numbers.
    cinfo.jpeg_color_space = JCS_YCbCr;
    cinfo.out_color_space = JCS_YCbCr;
    jpeg_start_decompress(&cinfo);
    const JDIMENSION columns = std::min<JDIMENSION>(cinfo.output_width, width);
    // libjpeg writes its full output width, which may exceed the tile's, so lines land here first
    // and the copy takes at most width pixels.
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                 JPOOL_IMAGE, cinfo.output_width * 3, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION y = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, line, 1) != 1) break;
        // The step between rows in out is the caller's width, however wide the chunk is. Rows past
        // the caller's are decoded but not stored.
        if (y < rows) std::memcpy(out + size_t(y) * width * 3, line[0], size_t(columns) * 3);
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Reads the page's JPEG strips or tiles without libtiff's conversion into raster, top row
// first; null when done, else why not. A chunk libjpeg cannot read fails the page.
const char* readRawYCbCr(TIFF* tif, const float* luma, uint32_t* raster, uint32_t width,
                         uint32_t height) {
    float* reference = nullptr;
    if (!TIFFGetFieldDefaulted(tif, TIFFTAG_REFERENCEBLACKWHITE, &reference) || !reference)
        return kCorrupted;
    YCbCrToRgb convert{luma[0], luma[1], luma[2], {}};
    // Copied so that the conversion holds its own values instead of a pointer into libtiff's data.
    std::copy(reference, reference + 6, convert.reference);
    uint32_t tableBytes = 0;
    void* tables = nullptr;
    // Without the tag the count is 0, decodeJpegChunk skips the tables, and the chunks have to
    // bring their own.
    if (!TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tableBytes, &tables)) tableBytes = 0;

    const bool tiled = TIFFIsTiled(tif);
    // A strip is handled as a tile as wide as the page, so one loop serves both layouts.
    uint32_t chunkWidth = width, chunkHeight = fieldOr32(tif, TIFFTAG_ROWSPERSTRIP, height);
    if (tiled) {
        chunkWidth = fieldOr32(tif, TIFFTAG_TILEWIDTH, 0);
        chunkHeight = fieldOr32(tif, TIFFTAG_TILELENGTH, 0);
        if (chunkWidth == 0 || chunkHeight == 0) return kCorrupted;
    }
    // Rows per strip may be 0 or far beyond the page. At least 1 keeps the loop moving, and more
    // than the page's height would just enlarge the buffer; libjpeg's surplus rows are cut in
    // decodeJpegChunk.
    chunkHeight = std::clamp<uint32_t>(chunkHeight, 1, height);
    const uint64_t chunkPixels = uint64_t(chunkWidth) * chunkHeight;
    // Tile sides come from the file. The 64-bit product is tested before it sizes the buffer.
    if (chunkPixels > uint64_t(kMaxPicturePixels)) return kCorrupted;
    std::unique_ptr<uint8_t[]> samples(new (std::nothrow) uint8_t[size_t(chunkPixels) * 3]);
    // The largest chunk so far; a chunk's bytes never run past the file.
    std::unique_ptr<uint8_t[]> data;
    uint64_t dataBytes = 0;
    // A negative size means the stream cannot tell, and the comparison with a chunk's byte count
    // is then left out.
    const int64_t fileEnd = static_cast<ZuGrimTIF::Client*>(TIFFClientdata(tif))->file->Size();
    JpegChunk chunk{};
    // The error handlers and client_data go in before the decompressor is created:
    // jpeg_create_decompress clears the rest of the struct but keeps these two pointers, so the
    // setup holds for every chunk.
    chunk.cinfo.err = jpeg_std_error(&chunk.errors);
    chunk.errors.error_exit = jpegChunkFailed;
    chunk.errors.output_message = jpegChunkSilent;
    chunk.cinfo.client_data = &chunk;
    if (!samples) return kNoMemory;
    for (uint32_t top = 0; top < height; top += chunkHeight)
        for (uint32_t left = 0; left < width; left += chunkWidth) {
            const uint32_t index =
                tiled ? TIFFComputeTile(tif, left, top, 0, 0) : TIFFComputeStrip(tif, top, 0);
            const uint64_t size = TIFFGetStrileByteCount(tif, index);
            // The byte count is the file's claim. Empty, oversized or longer than the stream, it
            // is refused before memory is allocated for it.
            if (size == 0 || size > uint64_t(kMaxLibtiffBlock) ||
                (fileEnd >= 0 && size > uint64_t(fileEnd)))
                return kCorrupted;
            if (size > dataBytes) {
                data.reset(new (std::nothrow) uint8_t[size_t(size)]);
                dataBytes = data ? size : 0;
                if (!data) return kNoMemory;
            }
            const tmsize_t got = tiled ? TIFFReadRawTile(tif, index, data.get(), tmsize_t(size))
                                       : TIFFReadRawStrip(tif, index, data.get(), tmsize_t(size));
            if (got <= 0) return kCorrupted;
            // Samples a short chunk does not reach stay black.
            std::memset(samples.get(), 0, size_t(chunkPixels) * 3);
            if (!decodeJpegChunk(chunk, static_cast<const uint8_t*>(tables), tableBytes, data.get(),
                                 size_t(got), chunkWidth, chunkHeight, samples.get()))
                return kCorrupted;
            // Tiles may stick out over the right and bottom edges: for a page 100 wide with tiles
            // of 64, the second one gives 36 columns. The rows in samples still lie chunkWidth
            // pixels apart.
            const uint32_t rows = std::min(chunkHeight, height - top);
            const uint32_t columns = std::min(chunkWidth, width - left);
            for (uint32_t j = 0; j < rows; ++j) {
                const uint8_t* in = samples.get() + size_t(j) * chunkWidth * 3;
                uint32_t* out = raster + size_t(top + j) * width + left;
                for (uint32_t i = 0; i < columns; ++i, in += 3)
                    out[i] = convert(in[0], in[1], in[2]);
            }
        }
    return nullptr;
}

} // namespace

// The stream's present position becomes offset 0 of the TIFF. Returns null on failure. The handle
// keeps pointers to client and, through it, to file, so both must stay alive until it is closed.
TIFF* ZuGrimTIF::OpenStream(ZuGrimFile& file, const char* mode, Client& client) {
    client.file = &file;
    client.base = file.Tell();
    if (client.base < 0) return nullptr;
    // libtiff takes over the settings during the open call, so the options can go when this
    // function returns.
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options) return nullptr;
    // These handlers belong to the one handle, so messages land in its own Client and other TIFFs
    // open at the same time are unaffected.
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), errorHandler, &client);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), warningHandler, &client);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibtiffBlock);
    return TIFFClientOpenExt("TIFF IMAGE", mode, &client, readProc, writeProc, seekProc, closeProc,
                             sizeProc, mapProc, unmapProc, options.get());
}

// ---- Reading

bool ZuGrimTIF::Decode(ZuGrimFile& file) {
    Client client;
    TiffHandle tif(OpenStream(file, "r", client));
    const char* error = tif ? decodePage(tif.get()) : kOpenFailed;
    // The handle can close before the reason is put together: error points to constant text and
    // libtiff's message is a string in client.
    tif.reset();
    if (error) {
        FreeBuffers();
        // Our own text first, then why libtiff gave up, when it said.
        const std::string& reason = client.firstError;
        // The comparison is by address, which works because the steps return this very constant.
        // When memory ran out, a libtiff message noted earlier would not explain the failure.
        if (reason.empty() || error == kNoMemory)
            SetLastError(error);
        else
            SetLastError((std::string(error) + " (" + reason + ")").c_str());
        return false;
    }
    return true;
}

namespace {

// The smallest reduced image of the current page that still covers the box (a full side
// where the page is smaller), among its sub-directories and the reduced directories that
// follow it; 0 without one. The current directory is left where it was.
uint64_t reducedImageOffset(TIFF* tif, int coverWidth, int coverHeight) {
    const uint64_t page = TIFFCurrentDirOffset(tif);
    const uint32_t width = fieldOr32(tif, TIFFTAG_IMAGEWIDTH, 0);
    const uint32_t height = fieldOr32(tif, TIFFTAG_IMAGELENGTH, 0);
    // A side of the box longer than the page asks for the page's side: a 3000 x 2000 page and a
    // 4000 x 500 box need 3000 x 500. The box must be positive, which decodePage checks before
    // calling.
    const uint32_t needW = std::min<uint32_t>(width, uint32_t(coverWidth));
    const uint32_t needH = std::min<uint32_t>(height, uint32_t(coverHeight));
    uint64_t best = 0;
    // Starting from the page's own size means that a copy has to be strictly smaller to win.
    uint64_t bestPixels = uint64_t(width) * height;
    // Tells whether the current directory is a reduced image at all, not whether it was chosen.
    // The walk over the following directories ends at the first false.
    auto consider = [&] {
        const uint32_t subfile = fieldOr32(tif, TIFFTAG_SUBFILETYPE, 0);
        if (!(subfile & FILETYPE_REDUCEDIMAGE)) return false;
        const uint32_t w = fieldOr32(tif, TIFFTAG_IMAGEWIDTH, 0),
                       h = fieldOr32(tif, TIFFTAG_IMAGELENGTH, 0);
        const uint64_t pixels = uint64_t(w) * h;
        if (w >= needW && h >= needH && w <= width && h <= height && pixels < bestPixels) {
            best = TIFFCurrentDirOffset(tif);
            bestPixels = pixels;
        }
        return true;
    };
    std::vector<uint64_t> subs;
    uint16_t count = 0;
    uint64_t* offsets = nullptr;
    // The offsets belong to libtiff's current directory and do not outlast the change to another,
    // so they are copied before the loop moves.
    if (TIFFGetField(tif, TIFFTAG_SUBIFD, &count, &offsets) && offsets)
        subs.assign(offsets, offsets + count);
    for (const uint64_t offset : subs)
        if (offset != 0 && TIFFSetSubDirectory(tif, offset)) consider();
    // Back to the page first, so that TIFFReadDirectory follows the main chain and not the one
    // behind the last sub-directory.
    if (TIFFSetSubDirectory(tif, page)) {
        // A handful of reduced directories may follow the page before the next page starts.
        for (int k = 0; k < 16 && TIFFReadDirectory(tif); ++k)
            if (!consider()) break;
    }
    // decodePage goes on reading tags from the current directory when no copy is found.
    TIFFSetSubDirectory(tif, page);
    return best;
}

} // namespace

const char* ZuGrimTIF::decodePage(TIFF* tif) {
    // The sign is tested first because the cast to tdir_t would turn a negative frame into some
    // large page number.
    if (m_nFrame < 0 || !TIFFSetDirectory(tif, static_cast<tdir_t>(m_nFrame))) return kNoPage;
    // Taken before a reduced copy is selected, so the stored size is that of the page itself. The
    // tags are unsigned 32-bit values and are cut to what the fields hold.
    m_nStoredWidth =
        static_cast<int32_t>(std::min<uint32_t>(fieldOr32(tif, TIFFTAG_IMAGEWIDTH, 0), INT32_MAX));
    m_nStoredHeight =
        static_cast<int32_t>(std::min<uint32_t>(fieldOr32(tif, TIFFTAG_IMAGELENGTH, 0), INT32_MAX));
    if (m_nCoverWidth > 0 && m_nCoverHeight > 0) {
        const uint64_t reduced = reducedImageOffset(tif, m_nCoverWidth, m_nCoverHeight);
        // From here on the tags, orientation and resolution included, come from the reduced copy.
        if (reduced != 0 && !TIFFSetSubDirectory(tif, reduced)) return kNoPage;
    }

    const uint32_t width = fieldOr32(tif, TIFFTAG_IMAGEWIDTH, 0);
    const uint32_t height = fieldOr32(tif, TIFFTAG_IMAGELENGTH, 0);
    const uint16_t samples = fieldOr(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    const uint16_t bits = fieldOr(tif, TIFFTAG_BITSPERSAMPLE, 1);
    const uint16_t photometric = fieldOr(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    const uint16_t orientation = fieldOr(tif, TIFFTAG_ORIENTATION, 0);
    const uint16_t planar = fieldOr(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const uint16_t sampleFormat = fieldOr(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    uint32_t rowsPerStrip = fieldOr32(tif, TIFFTAG_ROWSPERSTRIP, height);
    // The strip readers step by this value, so 0 would keep them from advancing, and a huge value
    // meaning one strip for the page would blow up their buffers.
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
    // Must come before Create and the size calculations of the readers, which rely on a size
    // within the limits.
    if (const char* why = PictureSizeError(width, height)) return why;

    // Resolution in dots per inch whatever the unit; a page without one gets 0.
    const uint16_t unit = fieldOr(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // 100 dots per centimetre become 254 per inch.
    const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    float xResolution = 0;
    float yResolution = 0;
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xResolution)) xResolution = 0;
    // A page with just a horizontal resolution is taken to have square pixels.
    if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yResolution)) yResolution = xResolution;
    constexpr double kMaxDpi = 1000000;
    const int xDpi = static_cast<int>(truncatedTag(xResolution * perInch, 0, kMaxDpi));
    const int yDpi = static_cast<int>(truncatedTag(yResolution * perInch, 0, kMaxDpi));
    float xPosition = 0;
    float yPosition = 0;
    TIFFGetField(tif, TIFFTAG_XPOSITION, &xPosition);
    TIFFGetField(tif, TIFFTAG_YPOSITION, &yPosition);
    constexpr double kMaxPosition = std::numeric_limits<uint32_t>::max();

    // libtiff's RGBA raster knows neither signed samples nor TIFF's D50 white for L*a*b*:
    // those pages are read by strips here.
    const bool signedSamples = sampleFormat == SAMPLEFORMAT_INT && (bits == 8 || bits == 16);
    const bool strips = !TIFFIsTiled(tif) && (sampleFormat == SAMPLEFORMAT_UINT || signedSamples);
    const bool grey =
        photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
    // Pages of one sample that become palette pictures: grey at any of these depths, signed or
    // not, and colour maps with unsigned indices.
    const bool indexed = strips && samples == 1 &&
                         (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16) &&
                         (grey || (photometric == PHOTOMETRIC_PALETTE && !signedSamples));
    // With a single sample per pixel, planes and interleaved samples are laid out alike, whatever
    // the tag says.
    const bool contiguous = planar == PLANARCONFIG_CONTIG || samples == 1;
    // libtiff's RGBA raster brings 16-bit samples down to 8 bits before it takes the colour
    // off its alpha, which turns nearly transparent pixels into noise: those pages are read
    // here at their own precision, in every layout of strips, tiles and planes.
    uint16_t extraCount = 0;
    const uint16_t* extraTypes = nullptr;
    // extraTypes is looked at only after the tag was found with a count above 0. For an RGB page
    // the first extra sample is the fourth of the pixel, where readRgbAlpha16 takes its alpha.
    const bool hasAlpha =
        samples >= 4 && TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) &&
        extraCount > 0 && extraTypes &&
        (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
    const bool associatedAlpha = hasAlpha && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    const bool alpha16 = sampleFormat == SAMPLEFORMAT_UINT && bits == 16 && hasAlpha &&
                         photometric == PHOTOMETRIC_RGB;
    // Unsigned pages qualify with exactly three 8-bit samples. Signed ones may have more samples,
    // and readRgbStrips steps over the surplus.
    const bool plainRgb = strips && contiguous && photometric == PHOTOMETRIC_RGB &&
                          ((samples == 3 && bits == 8) || (signedSamples && samples >= 3));
    const bool lab = !TIFFIsTiled(tif) && contiguous && photometric == PHOTOMETRIC_CIELAB &&
                     samples >= 3 && (bits == 8 || bits == 16);
    // 2-bit and 16-bit samples become 8-bit pictures; 1, 4 and 8 keep their depth, and the other
    // pages become 24-bit.
    const int depth = indexed ? (bits == 1 ? 1 : bits == 4 ? 4 : 8) : 24;

    if (!Create(static_cast<int>(width), static_cast<int>(height), depth, kFormatTiff, false))
        return kNoMemory;
    SetXDpi(xDpi);
    SetYDpi(yDpi);
    m_nFrameLeft = static_cast<uint32_t>(truncatedTag(xPosition, 0, kMaxPosition));
    m_nFrameTop = static_cast<uint32_t>(truncatedTag(yPosition, 0, kMaxPosition));
    m_nBkIndex = -1;

    const char* error;
    // At most one of the four conditions holds, as they differ in samples per pixel, photometric
    // or sample format. What none of them claims goes through libtiff's own conversion.
    if (indexed)
        error = readStrips(tif, photometric, bits, signedSamples, rowsPerStrip);
    else if (alpha16)
        error = readRgbAlpha16(tif, samples, contiguous, associatedAlpha, rowsPerStrip);
    else if (plainRgb)
        error = readRgbStrips(tif, samples, bits, signedSamples, rowsPerStrip);
    else if (lab)
        error = readLabStrips(tif, samples, bits, rowsPerStrip);
    else
        error = readRgba(tif);
    if (error) return error;
    // The readers deliver the rows as stored, so turning is done once here for all of them.
    return applyOrientation(orientation);
}

const char* ZuGrimTIF::fillPalette(TIFF* tif, int photometric, int bitsPerSample) {
    // The picture's number of colours, which can exceed the file's: a 2-bit colour map fills 4 of
    // 256 entries and the rest stay black.
    const int entries = static_cast<int>(m_head.biClrUsed);
    RgbQuad palette[256] = {};
    if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t* red = nullptr;
        uint16_t* green = nullptr;
        uint16_t* blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return kCorrupted;
        // libtiff holds 2^bits entries; the picture has room for at most 256.
        const int count = std::min(1 << std::min(bitsPerSample, 8), 256);
        // Some writers store 8-bit values; a map with any value above 255 is 16-bit.
        bool sixteenBit = false;
        for (int i = 0; i < count; ++i)
            if (red[i] > 255 || green[i] > 255 || blue[i] > 255) sixteenBit = true;
        // 16-bit values are scaled down, 65535 to 255 and 32768 to 127, while 8-bit ones are taken
        // as they are.
        auto channel = [&](uint16_t v) {
            return static_cast<uint8_t>(sixteenBit ? v * 255 / 65535 : v & 0xFF);
        };
        for (int i = 0; i < std::min(count, entries); ++i)
            palette[i] = RgbQuad{channel(blue[i]), channel(green[i]), channel(red[i]), 0};
    } else if (bitsPerSample == 1) {
        // Min-is-white makes index 0 white and index 1 black; otherwise it is the reverse.
        const uint8_t first = photometric == PHOTOMETRIC_MINISWHITE ? 255 : 0;
        palette[0] = RgbQuad{first, first, first, 0};
        palette[1] = RgbQuad{static_cast<uint8_t>(255 - first), static_cast<uint8_t>(255 - first),
                             static_cast<uint8_t>(255 - first), 0};
    } else {
        // 16 entries give a step of 17 and 256 a step of 1, so the ramp ends exactly at 255. It
        // needs at least 2 entries. EncodePage tests palettes against the same ramp.
        const int step = 255 / (entries - 1);
        for (int i = 0; i < entries; ++i) {
            const auto v = static_cast<uint8_t>(
                photometric == PHOTOMETRIC_MINISWHITE ? 255 - i * step : i * step);
            palette[i] = RgbQuad{v, v, v, 0};
        }
    }
    SetPaletteFromQuads(palette, entries);
    return nullptr;
}

const char* ZuGrimTIF::readStrips(TIFF* tif, int photometric, int bitsPerSample, bool signedSamples,
                                  uint32_t rowsPerStrip) {
    // The palette comes first because a damaged colour map fails the page before any strip is
    // read.
    if (const char* error = fillPalette(tif, photometric, bitsPerSample)) return error;
    const int width = GetWidth();
    const auto lineBytes =
        static_cast<size_t>((static_cast<int64_t>(bitsPerSample) * width + 7) / 8);
    // The file's line and the picture's row may differ in length through padding; the smaller
    // count stays inside both.
    const size_t copyBytes = std::min(lineBytes, static_cast<size_t>(m_nRowBytes));
    const bool indices = photometric == PHOTOMETRIC_PALETTE;
    return readStripLines(tif, lineBytes, rowsPerStrip, [&](const uint8_t* in, uint8_t* out) {
        if (bitsPerSample == 16) {
            // libtiff has put the samples in host order already; signed ones move up by
            // half the range, so -32768 is black and 32767 white.
            const uint16_t bias = signedSamples ? 0x8000 : 0;
            for (int x = 0; x < width; ++x) {
                uint16_t sample;
                std::memcpy(&sample, in + 2 * x, 2);
                out[x] = static_cast<uint8_t>((sample ^ bias) >> 8);
            }
        } else if (signedSamples) {
            // Flipping the top bit adds half the range: -128 becomes 0, 0 becomes 128 and 127
            // becomes 255.
            for (int x = 0; x < width; ++x)
                out[x] = static_cast<uint8_t>(in[x] ^ 0x80);
        } else if (bitsPerSample == 2) {
            for (int x = 0; x < width; ++x) {
                // Four pixels share a byte, the leftmost in the top bits: x = 5 is in byte 1 at
                // shift 4. Grey values are stretched by 85 to 0, 85, 170, 255 to suit the 256-step
                // ramp, but palette indices must stay as they are.
                const auto v = static_cast<uint8_t>((in[x >> 2] >> (6 - 2 * (x & 3))) & 3);
                out[x] = indices ? v : static_cast<uint8_t>(v * 85);
            }
        } else {
            std::memcpy(out, in, copyBytes);
        }
    });
}

const char* ZuGrimTIF::readRgbStrips(TIFF* tif, int samples, int bitsPerSample, bool signedSamples,
                                     uint32_t rowsPerStrip) {
    const int width = GetWidth();
    const int sampleBytes = bitsPerSample / 8;
    // The step covers every sample of the pixel, so those after the first three are passed over.
    const size_t pixelBytes = static_cast<size_t>(samples) * sampleBytes;
    const size_t lineBytes = static_cast<size_t>(width) * pixelBytes;
    // The top byte of each sample, signed ones moved up by half the range.
    const uint8_t bias = signedSamples ? 0x80 : 0;
    return readStripLines(tif, lineBytes, rowsPerStrip, [&](const uint8_t* in, uint8_t* out) {
        for (int x = 0; x < width; ++x, in += pixelBytes, out += 3) {
            for (int c = 0; c < 3; ++c) {
                uint8_t sample;
                if (sampleBytes == 1) {
                    sample = in[c];
                } else {
                    uint16_t value;
                    std::memcpy(&value, in + 2 * c, 2);
                    // The samples are in host order, so the shift takes the more significant byte
                    // on any machine.
                    sample = static_cast<uint8_t>(value >> 8);
                }
                out[2 - c] = static_cast<uint8_t>(sample ^ bias);
            }
        }
    });
}

const char* ZuGrimTIF::readRgbAlpha16(TIFF* tif, int samples, bool contiguous, bool associatedAlpha,
                                      uint32_t rowsPerStrip) {
    const int width = GetWidth();
    const int height = GetHeight();
    const bool tiled = TIFFIsTiled(tif);
    // A strip is read as a tile as wide as the page.
    const uint32_t chunkWidth =
        tiled ? fieldOr32(tif, TIFFTAG_TILEWIDTH, 0) : static_cast<uint32_t>(width);
    const uint32_t chunkHeight = tiled ? fieldOr32(tif, TIFFTAG_TILELENGTH, 0) : rowsPerStrip;
    // Interleaved samples come in one chunk; planes in one chunk each of red, green, blue, alpha.
    const int buffers = contiguous ? 1 : 4;
    const size_t pixelStep = static_cast<size_t>(contiguous ? samples : 1) * 2;
    // No chunk larger than libtiff's own largest block or the page at 16-bit RGBA.
    const int64_t limit = std::max<int64_t>(kMaxLibtiffBlock, int64_t(width) * height * 8);
    // Tile sides come from the file, so the sizes go through checked products before one is used
    // for memory. An empty result is refused below together with absent tile tags, which read as
    // 0.
    const std::optional<int64_t> chunkPixels = CheckedProduct(chunkWidth, chunkHeight);
    const std::optional<int64_t> allBytes =
        chunkPixels ? CheckedProduct(*chunkPixels, static_cast<int64_t>(pixelStep) * buffers, limit)
                    : std::nullopt;
    if (chunkWidth == 0 || chunkHeight == 0 || !allBytes) return kCorrupted;
    const size_t chunkBytes = static_cast<size_t>(*allBytes) / buffers;
    auto buffer = AllocateBytes(static_cast<size_t>(*allBytes));
    if (!buffer) return kNoMemory;
    const uint8_t* channel[4];
    // Interleaved, channel c starts 2c bytes into the first pixel; in planes it starts c chunks
    // into the buffer. After that the same offset finds a pixel in either layout.
    for (int c = 0; c < 4; ++c)
        channel[c] = buffer.get() + (contiguous ? 2 * static_cast<size_t>(c) : c * chunkBytes);

    for (uint32_t top = 0; top < static_cast<uint32_t>(height); top += chunkHeight) {
        const uint32_t rows = std::min<uint32_t>(chunkHeight, height - top);
        for (uint32_t left = 0; left < static_cast<uint32_t>(width); left += chunkWidth) {
            const uint32_t columns = std::min<uint32_t>(chunkWidth, width - left);
            for (int b = 0; b < buffers; ++b) {
                // The planes of one chunk are stored one behind the other, so the four values of a
                // pixel are in memory together when it is converted.
                uint8_t* into = buffer.get() + b * chunkBytes;
                const auto plane = static_cast<uint16_t>(b);
                // The last strip holds only the page's remaining rows.
                const auto wanted = static_cast<tmsize_t>(
                    tiled ? chunkBytes : size_t(rows) * chunkWidth * pixelStep);
                const tmsize_t got =
                    tiled ? TIFFReadEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, plane),
                                                into, wanted)
                          : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, top, plane), into,
                                                 wanted);
                if (got < 0) return kCorrupted;
                // What a short chunk lacks stays black.
                if (got < wanted) std::memset(into + got, 0, static_cast<size_t>(wanted - got));
            }
            for (uint32_t i = 0; i < rows; ++i) {
                // The page's top row is the last one in memory. Rows and columns beyond the page's
                // edges were cut above, so out stays inside the picture.
                uint8_t* out = m_pBits + static_cast<size_t>(height - 1 - (top + i)) * m_nRowBytes +
                               size_t(left) * 3;
                const size_t first = static_cast<size_t>(i) * chunkWidth * pixelStep;
                for (uint32_t x = 0; x < columns; ++x, out += 3) {
                    const size_t at = first + x * pixelStep;
                    uint16_t rgba[4];
                    for (int c = 0; c < 4; ++c)
                        std::memcpy(&rgba[c], channel[c] + at, 2);
                    // Colour that was not multiplied by its alpha needs no division; a full alpha
                    // makes unpremultiplied16 return it unchanged. The alpha itself is not stored
                    // in the 24-bit picture.
                    const uint32_t alpha = associatedAlpha ? rgba[3] : 0xFFFF;
                    for (int c = 0; c < 3; ++c)
                        out[2 - c] = static_cast<uint8_t>(unpremultiplied16(rgba[c], alpha) >> 8);
                }
            }
        }
    }
    return nullptr;
}

const char* ZuGrimTIF::readLabStrips(TIFF* tif, int samples, int bitsPerSample,
                                     uint32_t rowsPerStrip) {
    const int width = GetWidth();
    const size_t pixelBytes = static_cast<size_t>(samples) * (bitsPerSample / 8);
    const size_t lineBytes = static_cast<size_t>(width) * pixelBytes;
    // L* is unsigned over 0..100, a* and b* are signed (in 1/256 steps for 16 bits).
    return readStripLines(tif, lineBytes, rowsPerStrip, [&](const uint8_t* in, uint8_t* out) {
        for (int x = 0; x < width; ++x, in += pixelBytes, out += 3) {
            if (bitsPerSample == 8) {
                // Byte 255 is lightness 100, and an a* byte of 0xF6 is -10.
                labToBgr(in[0] * 100.0 / 255, static_cast<int8_t>(in[1]),
                         static_cast<int8_t>(in[2]), out);
            } else {
                // The first three samples are copied out and any further ones skipped. An a* of
                // 0x0A00 is 2560 / 256 = 10.
                uint16_t v[3];
                std::memcpy(v, in, sizeof v);
                labToBgr(v[0] * 100.0 / 65535, static_cast<int16_t>(v[1]) / 256.0,
                         static_cast<int16_t>(v[2]) / 256.0, out);
            }
        }
    });
}

// Shared by the readers of interleaved strips: it fetches the strips and calls copyLine(in, out)
// once per page line, with in at a stored line of lineBytes and out at the matching picture row.
// rowsPerStrip must lie between 1 and the height, as decodePage arranges.
template <class CopyLine>
const char* ZuGrimTIF::readStripLines(TIFF* tif, size_t lineBytes, uint32_t rowsPerStrip,
                                      CopyLine copyLine) {
    const int height = GetHeight();
    const tmsize_t stripSize = TIFFStripSize(tif);
    // Large enough for both this code's count and libtiff's idea of a strip, whichever is greater.
    const size_t bufferBytes =
        std::max(lineBytes * rowsPerStrip, stripSize > 0 ? static_cast<size_t>(stripSize) : 0);
    auto buffer = AllocateBytes(bufferBytes);
    if (!buffer) return kNoMemory;
    for (uint32_t first = 0; first < static_cast<uint32_t>(height); first += rowsPerStrip) {
        // The last strip may be shorter: 100 lines in strips of 32 leave 4 for it.
        const uint32_t rows = std::min<uint32_t>(rowsPerStrip, height - first);
        const auto wanted = static_cast<tmsize_t>(rows * lineBytes);
        const tmsize_t got =
            TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, first, 0), buffer.get(), wanted);
        if (got < 0) return kCorrupted;
        // A short strip leaves its missing lines black.
        if (got < wanted) std::memset(buffer.get() + got, 0, static_cast<size_t>(wanted - got));
        for (uint32_t i = 0; i < rows; ++i)
            copyLine(buffer.get() + i * lineBytes,
                     m_pBits + static_cast<size_t>(height - 1 - (first + i)) * m_nRowBytes);
    }
    return nullptr;
}

const char* ZuGrimTIF::readRgba(TIFF* tif) {
    const float* ownLuma = ownLumaOfJpegYCbCr(tif);
    char why[1024] = {};
    // Pages converted here do not need libtiff's consent, as its RGBA conversion is not used for
    // them.
    if (!ownLuma && !TIFFRGBAImageOK(tif, why)) {
        // The check explains itself in why and not necessarily through the error handler. Stored
        // as the first error, the text reaches Decode's message.
        std::string& reason = static_cast<Client*>(TIFFClientdata(tif))->firstError;
        if (reason.empty()) reason = why;
        return kCorrupted;
    }
    const int width = GetWidth();
    const int height = GetHeight();
    auto raster = allocateWords(static_cast<size_t>(width) * height);
    if (!raster) return kNoRaster;
    // Asked for the file's own orientation libtiff leaves the rows as stored, top row
    // first; the orientation is applied afterwards as for strips.
    uint16_t orientation = fieldOr(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // An orientation outside 1 to 8 is treated as top-left.
    if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT)
        orientation = ORIENTATION_TOPLEFT;
    if (ownLuma) {
        if (const char* error =
                readRawYCbCr(tif, ownLuma, raster.get(), uint32_t(width), uint32_t(height)))
            return error;
    } else if (!TIFFReadRGBAImageOriented(tif, static_cast<uint32_t>(width),
                                          static_cast<uint32_t>(height), raster.get(), orientation,
                                          1)) {
        // The last argument asks libtiff to stop at the first error, so a damaged strip fails the
        // page.
        return kCorrupted;
    }
    // The raster has the page's top row first and the picture has it last, whichever of the two
    // ways filled the raster.
    for (int k = 0; k < height; ++k) {
        const uint32_t* in = raster.get() + static_cast<size_t>(k) * width;
        uint8_t* out = m_pBits + static_cast<size_t>(height - 1 - k) * m_nRowBytes;
        for (int x = 0; x < width; ++x, out += 3) {
            // The raster holds colour premultiplied by alpha, associated or not in the file.
            const uint32_t p = in[x];
            const uint32_t alpha = TIFFGetA(p);
            out[0] = unpremultiplied(TIFFGetB(p), alpha);
            out[1] = unpremultiplied(TIFFGetG(p), alpha);
            out[2] = unpremultiplied(TIFFGetR(p), alpha);
        }
    }
    return nullptr;
}

// The page is decoded, so only a quarter turn can fail here: its turned copy needs memory.
const char* ZuGrimTIF::applyOrientation(int orientation) {
    return TurnUpright(orientation) ? nullptr : kNoMemory;
}

// ---- Writing

bool ZuGrimTIF::Encode(ZuGrimFile& file) {
    // Tested ahead of OpenStream, which would also refuse such a stream, so that the reason names
    // the stream.
    if (file.Tell() < 0) {
        SetLastError(kNoStream);
        return false;
    }
    if (!HasPicture()) {
        SetLastError(kSaveFailed);
        return false;
    }
    Client client;
    // "b": big-endian byte order, so the file starts with "MM" and 42.
    TiffHandle tif(OpenStream(file, "wb", client));
    if (!tif) {
        SetLastError(kInitFailed);
        return false;
    }
    // TIFFClose returns nothing, so the page is flushed while a failure can still be seen.
    bool ok = EncodePage(tif.get()) && TIFFFlush(tif.get()) == 1;
    tif.reset();
    // Closing may write the last bytes, so the stream is flushed and asked for errors after it. A
    // message in firstError counts as a failure even when the calls reported success.
    ok = ok && client.firstError.empty() && file.Flush() == 0 && file.Error() == 0;
    if (!ok) SetLastError(kSaveFailed);
    return ok;
}

bool ZuGrimTIF::EncodePage(TIFF* tif) {
    if (!tif || !HasPicture()) return false;
    const int width = GetWidth();
    const int height = GetHeight();
    const int bpp = GetBpp();
    // 32-bit pictures are written as three samples too; their fourth byte is dropped.
    const bool trueColour = bpp >= 24;
    const uint16_t samples = trueColour ? 3 : 1;
    const uint16_t bits = trueColour ? 8 : static_cast<uint16_t>(bpp);
    const RgbQuad* palette = GetPalette();

    uint16_t photometric = PHOTOMETRIC_RGB;
    if (bpp == 1) {
        // Weights of 59, 30 and 11 percent for green, red and blue decide which of the two colours
        // is darker. Only that order goes into the file, not the colours themselves.
        auto luminance = [](const RgbQuad& q) {
            return (59 * q.rgbGreen + 30 * q.rgbRed + 11 * q.rgbBlue) / 100;
        };
        photometric = luminance(palette[0]) < luminance(palette[1]) ? PHOTOMETRIC_MINISBLACK
                                                                    : PHOTOMETRIC_MINISWHITE;
    } else if (!trueColour) {
        // Grey when the palette is the ramp a min-is-black page of this depth reads back as.
        const int entries = static_cast<int>(m_head.biClrUsed);
        // The same step as in fillPalette, 17 for 16 entries, so a palette written as grey reads
        // back equal.
        const int step = 255 / (entries - 1);
        bool grey = true;
        for (int i = 0; i < entries && grey; ++i)
            grey = palette[i].rgbRed == i * step && palette[i].rgbGreen == i * step &&
                   palette[i].rgbBlue == i * step;
        photometric = grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
    }

    // 4-bit pictures have no branch below and stay uncompressed.
    uint16_t compression = COMPRESSION_NONE;
    if (bpp == 1)
        compression = COMPRESSION_CCITTFAX3;
    else if (bpp == 8)
        compression = COMPRESSION_PACKBITS;
    else if (trueColour)
        compression = COMPRESSION_JPEG;

    // TIFFSetField takes variable arguments and expects the type that belongs to the tag, so the
    // casts and the u suffix matter. The chain stops at the first tag refused.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(m_nXDpi)) &&
              TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(m_nYDpi)) &&
              TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0u) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (!ok) return false;

    if (photometric == PHOTOMETRIC_PALETTE) {
        // Three parts of 256 entries, unused ones 0. Multiplying by 257 spreads a byte over 16
        // bits, 255 to 65535 and 128 to 32896, and fillPalette's scaling gives the same byte back.
        std::vector<uint16_t> map(3 * 256, 0);
        for (uint32_t i = 0; i < m_head.biClrUsed; ++i) {
            map[i] = static_cast<uint16_t>(palette[i].rgbRed * 257);
            map[256 + i] = static_cast<uint16_t>(palette[i].rgbGreen * 257);
            map[512 + i] = static_cast<uint16_t>(palette[i].rgbBlue * 257);
        }
        if (!TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512))
            return false;
    }
    // JPEG works on blocks of 8 x 8 samples, so these strips are 8 rows high; the other pictures
    // get a strip per row. The layout must be settled before the first scanline is written.
    if (trueColour) {
        // The quality belongs to the JPEG codec, which exists only once the compression is set.
        if (!TIFFSetField(tif, TIFFTAG_JPEGQUALITY, static_cast<int>(m_nJpegQuality)) ||
            !TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8u))
            return false;
    } else if (!TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u)) {
        return false;
    }

    // Rows go through a copy because TIFFWriteScanline takes a pointer it may write through, and
    // the picture must not change.
    std::vector<uint8_t> line(static_cast<size_t>(trueColour ? width * 3 : m_nRowBytes));
    const int bytes = bpp / 8;
    for (int y = 0; y < height; ++y) {
        // The file starts with the top line, which is the last row in memory, in keeping with the
        // top-left orientation set above.
        const uint8_t* row = m_pBits + static_cast<size_t>(height - 1 - y) * m_nRowBytes;
        if (trueColour) {
            uint8_t* out = line.data();
            for (int x = 0; x < width; ++x, row += bytes, out += 3) {
                out[0] = row[2];
                out[1] = row[1];
                out[2] = row[0];
            }
        } else {
            std::memcpy(line.data(), row, line.size());
        }
        if (TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) return false;
    }
    return true;
}
