#include "image/codecs/ZuGrimJPG.h"

#include "image/ZuGrimFile.h"
#include "platform/CheckedSize.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports a failure by calling error_exit, which here longjmps back to the
// guarded call. Everything that lives across that jump is a plain struct: no object with
// a destructor is ever skipped, and libjpeg's own pool frees what it handed out.

namespace {

constexpr size_t kBufferBytes = 4096;
// A progressive file may legally have many scans, but each one walks the whole picture.
constexpr int kMaxScans = 256;
// Scanlines handed to libjpeg per call.
constexpr int kBatchRows = 16;

constexpr const char* kOnlyRgbOrGrey = "JPEG 는 RGB 혹은 그레이스케일 이미지만 저장할 수 있음";

struct ErrorManager {
    jpeg_error_mgr pub; // first, so libjpeg's pointer is also ours
    std::jmp_buf jump;
    ZuGrim* picture;
};

struct SourceManager {
    jpeg_source_mgr pub;
    ZuGrimFile* file;
    bool startOfFile;
    JOCTET buffer[kBufferBytes];
};

struct DestinationManager {
    jpeg_destination_mgr pub;
    ZuGrimFile* file;
    JOCTET buffer[kBufferBytes];
};

struct ProgressManager {
    jpeg_progress_mgr pub;
};

ErrorManager& errorOf(j_common_ptr cinfo) {
    return *reinterpret_cast<ErrorManager*>(cinfo->err);
}

[[noreturn]] void failWith(j_common_ptr cinfo, const char* text) {
    ErrorManager& error = errorOf(cinfo);
    error.picture->SetLastError(text);
    std::longjmp(error.jump, 1);
}

[[noreturn]] void exitWithMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    failWith(cinfo, text);
}

// Warnings are counted by libjpeg; nothing is printed.
void ignoreMessage(j_common_ptr) {}

void stopAfterTooManyScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        failWith(cinfo, "too many JPEG scans");
}

// ---- Source manager over the caller's stream

SourceManager& sourceOf(j_decompress_ptr cinfo) {
    return *reinterpret_cast<SourceManager*>(cinfo->src);
}

void initSource(j_decompress_ptr cinfo) {
    sourceOf(cinfo).startOfFile = true;
}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
    SourceManager& source = sourceOf(cinfo);
    size_t got = source.file->Read(source.buffer, 1, kBufferBytes);
    if (got == 0) {
        if (source.startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A truncated file still decodes: what is missing comes out as libjpeg fills it.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        got = 2;
    }
    source.pub.next_input_byte = source.buffer;
    source.pub.bytes_in_buffer = got;
    source.startOfFile = false;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    SourceManager& source = sourceOf(cinfo);
    while (count > static_cast<long>(source.pub.bytes_in_buffer)) {
        count -= static_cast<long>(source.pub.bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    source.pub.next_input_byte += count;
    source.pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr) {}

// ---- Destination manager over the caller's stream

DestinationManager& destinationOf(j_compress_ptr cinfo) {
    return *reinterpret_cast<DestinationManager*>(cinfo->dest);
}

void initDestination(j_compress_ptr cinfo) {
    DestinationManager& dest = destinationOf(cinfo);
    dest.pub.next_output_byte = dest.buffer;
    dest.pub.free_in_buffer = kBufferBytes;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    DestinationManager& dest = destinationOf(cinfo);
    if (dest.file->Write(dest.buffer, 1, kBufferBytes) != kBufferBytes) ERREXIT(cinfo, JERR_FILE_WRITE);
    dest.pub.next_output_byte = dest.buffer;
    dest.pub.free_in_buffer = kBufferBytes;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    DestinationManager& dest = destinationOf(cinfo);
    const size_t pending = kBufferBytes - dest.pub.free_in_buffer;
    if (pending > 0 && dest.file->Write(dest.buffer, 1, pending) != pending)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    dest.file->Flush();
    if (dest.file->Error()) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Runs work with the jump target set; libjpeg's object is destroyed on either way out.
template <class Work>
bool runGuarded(ErrorManager& error, j_common_ptr cinfo, Work& work) {
    if (setjmp(error.jump)) {
        jpeg_destroy(cinfo);
        return false;
    }
    const bool ok = work();
    jpeg_destroy(cinfo);
    return ok;
}

void setUpErrors(ErrorManager& error, ZuGrim& picture) {
    jpeg_std_error(&error.pub);
    error.pub.error_exit = exitWithMessage;
    error.pub.output_message = ignoreMessage;
    error.picture = &picture;
}

// Everything a decode keeps in one place, value-initialised before the jump target is set.
struct DecodeState {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    SourceManager source;
    ProgressManager progress;
};

struct EncodeState {
    jpeg_compress_struct cinfo;
    ErrorManager error;
    DestinationManager dest;
};

// Stored channels are ink amounts that Adobe writes inverted, so 255 means none.
void cmykRowToBgr(const JSAMPLE* in, uint8_t* out, int width) {
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        const unsigned k = in[3];
        out[0] = static_cast<uint8_t>(in[2] * k / 255);
        out[1] = static_cast<uint8_t>(in[1] * k / 255);
        out[2] = static_cast<uint8_t>(in[0] * k / 255);
    }
}

void setResolution(ZuGrim& picture, const jpeg_decompress_struct& cinfo) {
    const double x = cinfo.X_density;
    const double y = cinfo.Y_density;
    if (cinfo.density_unit == 2) {
        picture.SetXDpi(static_cast<int>(x * 2.54 + 0.5));
        picture.SetYDpi(static_cast<int>(y * 2.54 + 0.5));
    } else if (cinfo.density_unit != 0) {
        picture.SetXDpi(cinfo.X_density);
        picture.SetYDpi(cinfo.Y_density);
    } else if (cinfo.X_density != 0 && cinfo.Y_density != 0) {
        // Without a unit the densities give only the pixels' aspect ratio.
        picture.SetYDpi(static_cast<int>(y / x * picture.m_nXDpi));
    }
}

bool decodeGuarded(ZuGrimJPG& picture, DecodeState& state) {
    jpeg_decompress_struct& cinfo = state.cinfo;
    jpeg_create_decompress(&cinfo);
    cinfo.src = &state.source.pub;
    cinfo.progress = &state.progress.pub;
    jpeg_read_header(&cinfo, TRUE);

    const int components = cinfo.num_components;
    if (components != 1 && components != 3 && components != 4) {
        picture.SetLastError("Unsupported number of JPEG components");
        return false;
    }
    if (const char* why = PictureSizeError(cinfo.image_width, cinfo.image_height)) {
        picture.SetLastError(why);
        return false;
    }
    picture.m_nStoredWidth = static_cast<int32_t>(cinfo.image_width);
    picture.m_nStoredHeight = static_cast<int32_t>(cinfo.image_height);
    if (picture.m_nCoverWidth > 0 && picture.m_nCoverHeight > 0) {
        const int64_t w = cinfo.image_width, h = cinfo.image_height;
        const int64_t needW = std::min<int64_t>(w, picture.m_nCoverWidth);
        const int64_t needH = std::min<int64_t>(h, picture.m_nCoverHeight);
        for (const int d : {8, 4, 2}) {
            if ((w + d - 1) / d >= needW && (h + d - 1) / d >= needH) {
                cinfo.scale_num = 1;
                cinfo.scale_denom = static_cast<unsigned>(d);
                break;
            }
        }
    }
    // libjpeg-turbo stores colour pixels straight in the picture's blue, green, red order.
    cinfo.out_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_EXT_BGR : JCS_CMYK;
    jpeg_start_decompress(&cinfo);

    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    const bool grey = components == 1;
    if (!picture.Create(width, height, grey ? 8 : 24, kFormatJpeg, true)) return false;
    setResolution(picture, cinfo);
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE) picture.SetGreyRamp();

    const int rowBytes = picture.m_nRowBytes;
    uint8_t* const bits = picture.m_pBits;
    const bool cmyk = components == 4;
    JSAMPARRAY cmykRows = nullptr;
    if (cmyk)
        cmykRows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(width) * 4, kBatchRows);

    // The first scanline is the top of the picture, so the last stored row.
    JSAMPROW rows[kBatchRows];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int top = static_cast<int>(cinfo.output_scanline);
        const int count = std::min(kBatchRows, height - top);
        for (int i = 0; i < count; ++i)
            rows[i] = cmyk ? cmykRows[i] : bits + static_cast<size_t>(height - 1 - top - i) * rowBytes;
        const int got = static_cast<int>(jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count)));
        if (got == 0) {
            picture.SetLastError("JPEG data ended early");
            return false;
        }
        if (cmyk)
            for (int i = 0; i < got; ++i)
                cmykRowToBgr(cmykRows[i], bits + static_cast<size_t>(height - 1 - top - i) * rowBytes, width);
    }
    jpeg_finish_decompress(&cinfo);

    // Row padding as a newly made picture has it.
    const int used = width * (grey ? 1 : 3);
    if (used < rowBytes)
        for (int y = 0; y < height; ++y) std::memset(bits + static_cast<size_t>(y) * rowBytes + used, 255, rowBytes - used);
    return true;
}

// Greys of a 1- or 4-bit identity-ramp row, one byte per pixel.
void expandGreyRow(const uint8_t* in, uint8_t* out, int width, int bpp) {
    if (bpp == 1) {
        for (int x = 0; x < width; ++x) out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
    } else {
        for (int x = 0; x < width; ++x) out[x] = (x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4);
    }
}

bool encodeGuarded(ZuGrimJPG& picture, EncodeState& state) {
    jpeg_compress_struct& cinfo = state.cinfo;
    jpeg_create_compress(&cinfo);
    cinfo.dest = &state.dest.pub;

    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    const int bpp = picture.GetBpp();
    const bool grey = bpp <= 8;
    cinfo.image_width = static_cast<JDIMENSION>(std::max(width, 0));
    cinfo.image_height = static_cast<JDIMENSION>(std::max(height, 0));
    if (grey) {
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
    } else if (bpp == 32) {
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_EXT_BGRX;
    } else {
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_EXT_BGR;
    }
    jpeg_set_defaults(&cinfo);
    // 150 unless a caller changed it; libjpeg takes it as 100, every quantization value 1.
    jpeg_set_quality(&cinfo, picture.m_nJpegQuality, TRUE);
    jpeg_simple_progression(&cinfo);
    for (int c = 0; c < std::min(cinfo.num_components, 3); ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.density_unit = 1;
    cinfo.X_density = static_cast<UINT16>(picture.m_nXDpi);
    cinfo.Y_density = static_cast<UINT16>(picture.m_nYDpi);
    jpeg_start_compress(&cinfo, TRUE);

    const int rowBytes = picture.m_nRowBytes;
    const uint8_t* const bits = picture.m_pBits;
    const bool packed = grey && bpp < 8;
    JSAMPARRAY greyRows = nullptr;
    if (packed)
        greyRows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(width), kBatchRows);

    // libjpeg only reads the rows it is given, so they come straight from the picture.
    JSAMPROW rows[kBatchRows];
    while (cinfo.next_scanline < cinfo.image_height) {
        const int top = static_cast<int>(cinfo.next_scanline);
        const int count = std::min(kBatchRows, height - top);
        for (int i = 0; i < count; ++i) {
            const uint8_t* row = bits + static_cast<size_t>(height - 1 - top - i) * rowBytes;
            if (packed) {
                expandGreyRow(row, greyRows[i], width, bpp);
                rows[i] = greyRows[i];
            } else {
                rows[i] = const_cast<JSAMPROW>(row);
            }
        }
        jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

bool ZuGrimJPG::Decode(ZuGrimFile& file) {
    DecodeState state{};
    setUpErrors(state.error, *this);
    state.cinfo.err = &state.error.pub;
    state.source.file = &file;
    state.source.pub.init_source = initSource;
    state.source.pub.fill_input_buffer = fillInputBuffer;
    state.source.pub.skip_input_data = skipInputData;
    state.source.pub.resync_to_restart = jpeg_resync_to_restart;
    state.source.pub.term_source = termSource;
    state.progress.pub.progress_monitor = stopAfterTooManyScans;
    auto work = [&] { return decodeGuarded(*this, state); };
    return runGuarded(state.error, reinterpret_cast<j_common_ptr>(&state.cinfo), work);
}

bool ZuGrimJPG::Encode(ZuGrimFile& file) {
    if (HasPicture() && GetBpp() <= 8 && !IsGreyRamp()) {
        SetLastError(kOnlyRgbOrGrey);
        return false;
    }
    EncodeState state{};
    setUpErrors(state.error, *this);
    state.cinfo.err = &state.error.pub;
    state.dest.file = &file;
    state.dest.pub.init_destination = initDestination;
    state.dest.pub.empty_output_buffer = emptyOutputBuffer;
    state.dest.pub.term_destination = termDestination;
    auto work = [&] { return encodeGuarded(*this, state); };
    return runGuarded(state.error, reinterpret_cast<j_common_ptr>(&state.cinfo), work);
}
