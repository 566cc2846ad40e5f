#include "image/codecs/ZuGrimJPG.h"

#include "image/RowPool.h"
#include "image/ZuGrimFile.h"
#include "image/codecs/JpegScanCoder.h"
#include "image/codecs/JpegScanLayout.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedSize.h"
#include "platform/PlanePool.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports a failure by calling error_exit, which here longjmps back to the
// guarded call. Everything that lives across that jump is a plain struct: no object with
// a destructor is ever skipped, and libjpeg's own pool frees what it handed out.

namespace {

constexpr size_t kBufferBytes = 4096;
// Reads of a decode are larger: photographs run to megabytes.
constexpr size_t kReadBytes = 64 * 1024;
// A progressive file may legally have many scans, but each one walks the whole picture.
constexpr int kMaxScans = 256;
// Scanlines handed to libjpeg per call.
constexpr int kBatchRows = 16;

constexpr const char* kOnlyRgbOrGrey = "JPEG 는 RGB 혹은 그레이스케일 이미지만 저장할 수 있음";

struct ErrorManager {
    jpeg_error_mgr pub; // first, so libjpeg's pointer is also ours
    std::jmp_buf jump;
    ZuGrim* picture; // told the failure; without one it stays in message
    char message[JMSG_LENGTH_MAX];
};

// Bytes of the file that libjpeg is not given, as file offsets [begin, end).
struct SkippedRange {
    int64_t begin;
    int64_t end;
};

struct SourceManager {
    jpeg_source_mgr pub;
    ZuGrimFile* file;
    bool startOfFile;
    JOCTET* buffer; // kReadBytes from libjpeg's pool
    // The file offset of the next byte read, and the ranges still to leave out, in order.
    int64_t position;
    const SkippedRange* skips;
    size_t skipCount;
    bool ended; // the file ran out and an end marker stands in for the rest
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
    if (error.picture)
        error.picture->SetLastError(text);
    else
        std::snprintf(error.message, sizeof error.message, "%s", text);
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

// Passes the ranges to leave out that the file has reached; false when a seek fails.
bool passSkippedRanges(SourceManager& source) {
    while (source.skipCount > 0 && source.position >= source.skips->begin) {
        if (source.skips->end > source.position) {
            if (source.file->Seek(source.skips->end, SEEK_SET) != 0) return false;
            source.position = source.skips->end;
        }
        ++source.skips;
        --source.skipCount;
    }
    return true;
}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
    SourceManager& source = sourceOf(cinfo);
    if (!passSkippedRanges(source)) ERREXIT(cinfo, JERR_FILE_READ);
    size_t want = kReadBytes;
    if (source.skipCount > 0)
        want = static_cast<size_t>(
            std::min<int64_t>(int64_t(want), source.skips->begin - source.position));
    size_t got = source.file->Read(source.buffer, 1, want);
    source.position += static_cast<int64_t>(got);
    if (got == 0) {
        if (source.startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A truncated file still decodes: what is missing comes out as libjpeg fills it.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source.ended = true;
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

// From now on the source leaves out the given ranges, also from the bytes it already holds
// and libjpeg has not yet taken; a range that begins before those is kept whole.
void startSkipping(SourceManager& source, const std::vector<SkippedRange>& ranges) {
    if (source.ended) return;
    const int64_t heldFrom = source.position - static_cast<int64_t>(source.pub.bytes_in_buffer);
    size_t first = 0;
    while (first < ranges.size() && ranges[first].begin < heldFrom)
        ++first;
    source.skips = ranges.data() + first;
    source.skipCount = ranges.size() - first;
    // The held bytes are the tail of the source's own buffer, so they may be moved.
    JOCTET* const held = const_cast<JOCTET*>(source.pub.next_input_byte);
    JOCTET* kept = held;
    int64_t at = heldFrom;
    while (source.skipCount > 0 && source.skips->begin < source.position) {
        const SkippedRange& range = *source.skips;
        const size_t before = static_cast<size_t>(range.begin - at);
        std::memmove(kept, held + (at - heldFrom), before);
        kept += before;
        at = std::min(range.end, source.position);
        if (range.end > source.position) break; // the rest is passed when the file is read on
        ++source.skips;
        --source.skipCount;
    }
    const size_t tail = static_cast<size_t>(source.position - at);
    std::memmove(kept, held + (at - heldFrom), tail);
    kept += tail;
    source.pub.bytes_in_buffer = static_cast<size_t>(kept - held);
}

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
    if (dest.file->Write(dest.buffer, 1, kBufferBytes) != kBufferBytes)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    dest.pub.next_output_byte = dest.buffer;
    dest.pub.free_in_buffer = kBufferBytes;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    DestinationManager& dest = destinationOf(cinfo);
    const size_t pending = kBufferBytes - dest.pub.free_in_buffer;
    if (pending > 0 && dest.file->Write(dest.buffer, 1, pending) != pending)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    // A failed flush sets the stream's error, asked next.
    (void)dest.file->Flush();
    if (dest.file->Error()) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// ---- Coefficient memory in huge pages, which reduced decodes on a thread reuse
//
// A progressive decode holds every coefficient of the picture: 72 MB for a 12 MP
// photograph. Fresh small pages for that cost a fifth of a full decode and more than a
// thumbnail's, so the block arrays come from huge pages: reduced decodes from a store the
// thread keeps for the next one, full decodes from a store of their own.
// libjpeg reaches its block arrays only through these three methods of its memory manager.
// A progressive encode holds every coefficient too (144 MB for 24 MP); its arrays come from
// the plane pool, so that the next save writes into memory the last one touched.

constexpr size_t kKeptStoreBytes = size_t(160) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

struct BlockStore {
    JBLOCK* blocks = nullptr;
    size_t count = 0;
    bool pooled = false; // blocks belongs to pooledBlocks, not to the C library
    PlaneArray<JBLOCK> pooledBlocks;
    ~BlockStore() {
        if (!pooled) std::free(blocks);
    }
};
thread_local BlockStore t_blockStore;

struct StoredBlockArray {
    JDIMENSION blocksPerRow;
    JDIMENSION rows;
    bool preZero;
    JBLOCKARRAY rowPointers;
    StoredBlockArray* next;
    int index; // the order of the request: a compressor asks for one a component, in order
};

// The whole picture's block arrays, one a component, of which a band's compressor fills rows.
struct BandArrays {
    int count;
    JDIMENSION blocksWide;
    JDIMENSION blocksHigh;
    JBLOCK* base[MAX_COMPONENTS];
};
// Block rows a band takes at least: compressors are cheap to set up, but not free.
constexpr int kMinBandBlockRows = 8;

struct StoredArrays {
    StoredBlockArray* first;
    void (*realizeOthers)(j_common_ptr);
    BlockStore* store;
    int requests;
    // Set for a band: its arrays are rows of these from bandFirstRow on.
    const BandArrays* band;
    JDIMENSION bandFirstRow;
};

StoredArrays& storedArraysOf(j_common_ptr cinfo) {
    return *static_cast<StoredArrays*>(cinfo->client_data);
}

jvirt_barray_ptr requestStoredArray(j_common_ptr cinfo, int pool, boolean preZero,
                                    JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION) {
    if (pool != JPOOL_IMAGE) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool);
    auto* array = static_cast<StoredBlockArray*>(
        (*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, sizeof(StoredBlockArray)));
    StoredArrays& arrays = storedArraysOf(cinfo);
    *array = {blocksPerRow, rows, preZero != FALSE, nullptr, arrays.first, arrays.requests++};
    arrays.first = array;
    return reinterpret_cast<jvirt_barray_ptr>(array);
}

// A band's arrays are its rows of the whole picture's.
void realizeBandArrays(j_common_ptr cinfo, const StoredArrays& arrays) {
    const BandArrays& whole = *arrays.band;
    for (StoredBlockArray* a = arrays.first; a; a = a->next) {
        if (a->rowPointers) continue;
        if (a->index >= whole.count || a->blocksPerRow != whole.blocksWide ||
            uint64_t(arrays.bandFirstRow) + a->rows > whole.blocksHigh)
            ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
        a->rowPointers = static_cast<JBLOCKARRAY>((*cinfo->mem->alloc_small)(
            cinfo, JPOOL_IMAGE, sizeof(JBLOCKROW) * std::max<JDIMENSION>(a->rows, 1)));
        JBLOCK* const first = whole.base[a->index] + size_t(arrays.bandFirstRow) * a->blocksPerRow;
        if (a->preZero) std::memset(first, 0, size_t(a->rows) * a->blocksPerRow * sizeof(JBLOCK));
        for (JDIMENSION row = 0; row < a->rows; ++row)
            a->rowPointers[row] = first + size_t(row) * a->blocksPerRow;
    }
}

void realizeStoredArrays(j_common_ptr cinfo) {
    StoredArrays& arrays = storedArraysOf(cinfo);
    arrays.realizeOthers(cinfo);
    if (arrays.band) {
        realizeBandArrays(cinfo, arrays);
        return;
    }
    uint64_t total = 0;
    for (const StoredBlockArray* a = arrays.first; a; a = a->next)
        total += uint64_t(a->blocksPerRow) * a->rows;
    if (total > SIZE_MAX / sizeof(JBLOCK)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    BlockStore& store = *arrays.store;
    if (store.pooled && store.count < total) {
        store.pooledBlocks = TakePlaneArray<JBLOCK>(size_t(total));
        store.blocks = store.pooledBlocks.get();
        store.count = store.blocks ? size_t(total) : 0;
        if (!store.blocks) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
    if (store.count < total) {
        std::free(store.blocks);
        store.blocks = nullptr;
        store.count = 0;
        // In huge pages where the system gives them: a few faults instead of thousands.
        const size_t bytes =
            (size_t(total) * sizeof(JBLOCK) + kHugePage - 1) / kHugePage * kHugePage;
        store.blocks = static_cast<JBLOCK*>(std::aligned_alloc(kHugePage, bytes));
        if (!store.blocks) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
        madvise(store.blocks, bytes, MADV_HUGEPAGE);
        store.count = bytes / sizeof(JBLOCK);
    }
    JBLOCK* next = store.blocks;
    for (StoredBlockArray* a = arrays.first; a; a = a->next) {
        if (a->rowPointers) continue;
        a->rowPointers = static_cast<JBLOCKARRAY>((*cinfo->mem->alloc_small)(
            cinfo, JPOOL_IMAGE, sizeof(JBLOCKROW) * std::max<JDIMENSION>(a->rows, 1)));
        const size_t blocks = size_t(a->blocksPerRow) * a->rows;
        if (a->preZero) std::memset(next, 0, blocks * sizeof(JBLOCK));
        for (JDIMENSION row = 0; row < a->rows; ++row)
            a->rowPointers[row] = next + size_t(row) * a->blocksPerRow;
        next += blocks;
    }
}

JBLOCKARRAY accessStoredArray(j_common_ptr cinfo, jvirt_barray_ptr handle, JDIMENSION startRow,
                              JDIMENSION rows, boolean) {
    auto* array = reinterpret_cast<StoredBlockArray*>(handle);
    if (!array->rowPointers || uint64_t(startRow) + rows > array->rows)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    return array->rowPointers + startRow;
}

void useStoredArrays(j_common_ptr cinfo, StoredArrays& arrays, BlockStore& store) {
    arrays.first = nullptr;
    arrays.store = &store;
    arrays.requests = 0;
    arrays.band = nullptr;
    arrays.bandFirstRow = 0;
    arrays.realizeOthers = cinfo->mem->realize_virt_arrays;
    cinfo->client_data = &arrays;
    cinfo->mem->request_virt_barray = requestStoredArray;
    cinfo->mem->realize_virt_arrays = realizeStoredArrays;
    cinfo->mem->access_virt_barray = accessStoredArray;
}

void trimBlockStore() {
    if (t_blockStore.count * sizeof(JBLOCK) > kKeptStoreBytes) ZuGrimJPG::ReleaseDecodeMemory();
}

// Runs work with the jump target set; libjpeg's object is destroyed on either way out.
template <class Work> bool runGuarded(ErrorManager& error, j_common_ptr cinfo, Work& work) {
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
    // Set for a reduced decode that may leave out scans: the file's scans, and where the
    // ranges left out are kept (both owned outside the jump's reach).
    const JpegScanLayout* layout;
    std::vector<SkippedRange>* skipped;
    BlockStore* ownStore; // a full decode's block arrays, released after it
    bool skipping;        // some scan data is being left out
    StoredArrays arrays;
    int orientation; // the Exif orientation, 1..8
};

struct EncodeState {
    jpeg_compress_struct cinfo;
    ErrorManager error;
    DestinationManager dest;
    StoredArrays arrays;
    BlockStore* store; // the encode's block arrays, owned outside the jump's reach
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

// The orientation tag (1..8, as TIFF numbers them) of an Exif APP1 block's first directory;
// 1 when the block has none or cannot be read.
int exifOrientation(const uint8_t* data, size_t length) {
    constexpr uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (length < 6 + 8 || std::memcmp(data, kExif, 6) != 0) return 1;
    const uint8_t* tiff = data + 6;
    const size_t size = length - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    auto u16 = [&](size_t at) { return little ? LoadLE16(tiff + at) : LoadBE16(tiff + at); };
    auto u32 = [&](size_t at) { return little ? LoadLE32(tiff + at) : LoadBE32(tiff + at); };
    if (u16(2) != 42) return 1;
    const uint32_t directory = u32(4);
    if (directory > size - 2) return 1;
    const size_t entries = u16(directory);
    for (size_t i = 0; i < entries; ++i) {
        const size_t at = size_t(directory) + 2 + 12 * i;
        if (at + 12 > size) break;
        // One SHORT, kept in the entry's own value field.
        if (u16(at) == 0x0112 && u16(at + 2) == 3 && u32(at + 4) == 1) {
            const int value = u16(at + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

int savedExifOrientation(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data)
            if (const int value = exifOrientation(m->data, m->data_length); value != 1)
                return value;
    return 1;
}

// Orientations 5 to 8 store the picture's columns as rows.
bool turnsQuarter(int orientation) {
    return orientation >= 5 && orientation <= 8;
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

// At 1/8 a component whose inverse DCT makes one sample of a block reads its DC
// coefficient only, so the data of its scans that start past the DC need not be decoded.
// Their scan headers stay, so libjpeg checks them and counts the scans as always. Block
// smoothing is off, or it would estimate AC coefficients (and change the DC) from the
// missing data; it must then also have nothing to do in the full decode, which holds when
// the first AC coefficients of every component end at full precision.
void leaveOutAcScans(DecodeState& state) {
    jpeg_decompress_struct& cinfo = state.cinfo;
    if (!state.layout || cinfo.scale_denom != 8 || !cinfo.progressive_mode || cinfo.arith_code)
        return;
    jpeg_calc_output_dimensions(&cinfo);
    std::vector<SkippedRange>& skipped = *state.skipped;
    skipped.clear();
    for (const JpegScanData& scan : state.layout->scans) {
        if (scan.spectralStart == 0 || scan.componentCount != 1 || scan.end <= scan.begin) continue;
        for (int c = 0; c < cinfo.num_components; ++c)
            if (cinfo.comp_info[c].component_id == scan.componentIds[0]) {
                if (cinfo.comp_info[c].DCT_scaled_size == 1)
                    skipped.push_back({scan.begin, scan.end});
                break;
            }
    }
    if (skipped.empty()) return;
    startSkipping(state.source, skipped);
    cinfo.do_block_smoothing = FALSE;
    state.skipping = true;
}

// libjpeg's smoothing leaves a decode alone when coefficients 1 to 9 (zigzag) of every
// component are known to full precision; then leaving out scans changes no sample.
bool smoothingWouldRest(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.coef_bits) return false;
    for (int c = 0; c < cinfo.num_components; ++c)
        for (int k = 1; k <= 9; ++k)
            if (cinfo.coef_bits[c][k] != 0) return false;
    return true;
}

bool decodeGuarded(ZuGrimJPG& picture, DecodeState& state) {
    jpeg_decompress_struct& cinfo = state.cinfo;
    jpeg_create_decompress(&cinfo);
    state.source.buffer = static_cast<JOCTET*>((*cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, kReadBytes));
    cinfo.src = &state.source.pub;
    cinfo.progress = &state.progress.pub;
    const bool reduced = picture.m_nCoverWidth > 0 && picture.m_nCoverHeight > 0;
    useStoredArrays(reinterpret_cast<j_common_ptr>(&cinfo), state.arrays,
                    reduced ? t_blockStore : *state.ownStore);
    // Phones keep the picture as the sensor saw it and say in Exif how to turn it.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    state.orientation = savedExifOrientation(cinfo);
    const bool across = turnsQuarter(state.orientation);

    const int components = cinfo.num_components;
    if (components != 1 && components != 3 && components != 4) {
        picture.SetLastError("Unsupported number of JPEG components");
        return false;
    }
    if (const char* why = PictureSizeError(cinfo.image_width, cinfo.image_height)) {
        picture.SetLastError(why);
        return false;
    }
    // Sizes as the picture will stand once turned.
    picture.m_nStoredWidth = static_cast<int32_t>(across ? cinfo.image_height : cinfo.image_width);
    picture.m_nStoredHeight = static_cast<int32_t>(across ? cinfo.image_width : cinfo.image_height);
    if (picture.m_nCoverWidth > 0 && picture.m_nCoverHeight > 0) {
        const int64_t w = cinfo.image_width, h = cinfo.image_height;
        const int64_t needW =
            std::min<int64_t>(w, across ? picture.m_nCoverHeight : picture.m_nCoverWidth);
        const int64_t needH =
            std::min<int64_t>(h, across ? picture.m_nCoverWidth : picture.m_nCoverHeight);
        for (const int d : {8, 4, 2}) {
            if ((w + d - 1) / d >= needW && (h + d - 1) / d >= needH) {
                cinfo.scale_num = 1;
                cinfo.scale_denom = static_cast<unsigned>(d);
                break;
            }
        }
    }
    // libjpeg-turbo stores colour pixels straight in the picture's blue, green, red order.
    cinfo.out_color_space = components == 1   ? JCS_GRAYSCALE
                            : components == 3 ? JCS_EXT_BGR
                                              : JCS_CMYK;
    leaveOutAcScans(state);
    jpeg_start_decompress(&cinfo);
    // The caller decodes the whole stream instead.
    if (state.skipping && !smoothingWouldRest(cinfo)) return false;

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
            rows[i] =
                cmyk ? cmykRows[i] : bits + static_cast<size_t>(height - 1 - top - i) * rowBytes;
        const int got =
            static_cast<int>(jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count)));
        if (got == 0) {
            picture.SetLastError("JPEG data ended early");
            return false;
        }
        if (cmyk)
            for (int i = 0; i < got; ++i)
                cmykRowToBgr(cmykRows[i],
                             bits + static_cast<size_t>(height - 1 - top - i) * rowBytes, width);
    }
    jpeg_finish_decompress(&cinfo);

    // Row padding as a newly made picture has it.
    const int used = width * (grey ? 1 : 3);
    if (used < rowBytes)
        for (int y = 0; y < height; ++y)
            std::memset(bits + static_cast<size_t>(y) * rowBytes + used, 255, rowBytes - used);
    return true;
}

// Greys of a 1- or 4-bit identity-ramp row, one byte per pixel.
void expandGreyRow(const uint8_t* in, uint8_t* out, int width, int bpp) {
    if (bpp == 1) {
        for (int x = 0; x < width; ++x)
            out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
    } else {
        for (int x = 0; x < width; ++x)
            out[x] = (x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4);
    }
}

// libjpeg's settings for the picture's rows, all of them or a band's: its colours, its
// quality and resolution, 1 x 1 samples, and the progression unless sequential is asked.
void setUpCompress(jpeg_compress_struct& cinfo, const ZuGrimJPG& picture, int height) {
    const int width = picture.GetWidth();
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
    // The scans only order the same coefficients, so a decode makes the same samples; one
    // sequential scan with the standard tables takes a fraction of the time both ways.
    if (!picture.m_bJpegSequential) jpeg_simple_progression(&cinfo);
    for (int c = 0; c < std::min(cinfo.num_components, 3); ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.density_unit = 1;
    cinfo.X_density = static_cast<UINT16>(picture.m_nXDpi);
    cinfo.Y_density = static_cast<UINT16>(picture.m_nYDpi);
}

// Hands libjpeg the picture's rows from top (counted from the top) until its image is in.
void writeRows(jpeg_compress_struct& cinfo, const ZuGrimJPG& picture, int top) {
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    const int bpp = picture.GetBpp();
    const int rowBytes = picture.m_nRowBytes;
    const uint8_t* const bits = picture.m_pBits;
    const bool packed = bpp < 8;
    JSAMPARRAY greyRows = nullptr;
    if (packed)
        greyRows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(width), kBatchRows);

    // libjpeg only reads the rows it is given, so they come straight from the picture.
    JSAMPROW rows[kBatchRows];
    while (cinfo.next_scanline < cinfo.image_height) {
        const int first = top + static_cast<int>(cinfo.next_scanline);
        const int count =
            std::min(kBatchRows, static_cast<int>(cinfo.image_height - cinfo.next_scanline));
        for (int i = 0; i < count; ++i) {
            const uint8_t* row = bits + static_cast<size_t>(height - 1 - first - i) * rowBytes;
            if (packed) {
                expandGreyRow(row, greyRows[i], width, bpp);
                rows[i] = greyRows[i];
            } else {
                rows[i] = const_cast<JSAMPROW>(row);
            }
        }
        jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
    }
}

bool encodeGuarded(ZuGrimJPG& picture, EncodeState& state) {
    jpeg_compress_struct& cinfo = state.cinfo;
    jpeg_create_compress(&cinfo);
    useStoredArrays(reinterpret_cast<j_common_ptr>(&cinfo), state.arrays, *state.store);
    cinfo.dest = &state.dest.pub;
    setUpCompress(cinfo, picture, picture.GetHeight());
    jpeg_start_compress(&cinfo, TRUE);
    writeRows(cinfo, picture, 0);
    jpeg_finish_compress(&cinfo);
    return true;
}

// ---- A progressive save coded on the row pool's threads
//
// libjpeg makes the coefficients in bands of block rows, each band a compressor of its own
// whose block arrays are the band's rows of the whole picture's; a band holds whole blocks,
// so its coefficients are those of the whole. JpegScanCoder then codes the scans from them,
// to libjpeg's own bytes.

// What libjpeg would write, read from its settings for the whole picture; false when they
// are not what the scan coder takes, and libjpeg then writes the file itself.
bool frameFromSettings(const jpeg_compress_struct& cinfo, JpegScanCoder::Frame& frame) {
    if (cinfo.num_scans <= 0 || !cinfo.scan_info || cinfo.arith_code || cinfo.restart_interval ||
        cinfo.restart_in_rows || cinfo.data_precision != 8 || cinfo.write_Adobe_marker ||
        cinfo.smoothing_factor || cinfo.CCIR601_sampling || cinfo.num_components < 1 ||
        cinfo.num_components > 4 || cinfo.image_width == 0 || cinfo.image_height == 0 ||
        cinfo.image_width > 65535 || cinfo.image_height > 65535)
        return false;
    frame.width = static_cast<int>(cinfo.image_width);
    frame.height = static_cast<int>(cinfo.image_height);
    frame.blocksWide = (frame.width + DCTSIZE - 1) / DCTSIZE;
    frame.blocksHigh = (frame.height + DCTSIZE - 1) / DCTSIZE;
    frame.components.assign(static_cast<size_t>(cinfo.num_components), {});
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& info = cinfo.comp_info[c];
        if (info.h_samp_factor != 1 || info.v_samp_factor != 1 || info.quant_tbl_no < 0 ||
            info.quant_tbl_no >= NUM_QUANT_TBLS || info.dc_tbl_no < 0 || info.dc_tbl_no > 3 ||
            info.ac_tbl_no < 0 || info.ac_tbl_no > 3)
            return false;
        const JQUANT_TBL* quant = cinfo.quant_tbl_ptrs[info.quant_tbl_no];
        if (!quant) return false;
        std::copy(std::begin(quant->quantval), std::end(quant->quantval),
                  frame.quant[info.quant_tbl_no]);
        JpegScanCoder::Component& out = frame.components[static_cast<size_t>(c)];
        out.id = info.component_id;
        out.quantTable = info.quant_tbl_no;
        out.dcTable = info.dc_tbl_no;
        out.acTable = info.ac_tbl_no;
    }
    frame.scans.assign(static_cast<size_t>(cinfo.num_scans), {});
    for (int i = 0; i < cinfo.num_scans; ++i) {
        const jpeg_scan_info& in = cinfo.scan_info[i];
        JpegScanCoder::Scan& out = frame.scans[static_cast<size_t>(i)];
        if (in.comps_in_scan < 1 || in.comps_in_scan > MAX_COMPS_IN_SCAN) return false;
        out.count = in.comps_in_scan;
        std::copy(in.component_index, in.component_index + in.comps_in_scan, out.component);
        out.Ss = in.Ss;
        out.Se = in.Se;
        out.Ah = in.Ah;
        out.Al = in.Al;
    }
    frame.jfif = cinfo.write_JFIF_header;
    frame.jfifMajor = cinfo.JFIF_major_version;
    frame.jfifMinor = cinfo.JFIF_minor_version;
    frame.densityUnit = cinfo.density_unit;
    frame.xDensity = cinfo.X_density;
    frame.yDensity = cinfo.Y_density;
    return true;
}

void setUpQuietErrors(ErrorManager& error) {
    jpeg_std_error(&error.pub);
    error.pub.error_exit = exitWithMessage;
    error.pub.output_message = ignoreMessage;
    error.picture = nullptr;
}

struct SettingsState {
    jpeg_compress_struct cinfo;
    ErrorManager error;
};

bool readFrame(const ZuGrimJPG& picture, JpegScanCoder::Frame& frame) {
    SettingsState state{};
    setUpQuietErrors(state.error);
    state.cinfo.err = &state.error.pub;
    if (setjmp(state.error.jump)) {
        jpeg_destroy_compress(&state.cinfo);
        return false;
    }
    jpeg_create_compress(&state.cinfo);
    setUpCompress(state.cinfo, picture, picture.GetHeight());
    // Nothing below calls libjpeg, so the frame is filled after the last jump could come.
    const bool ok = frameFromSettings(state.cinfo, frame);
    jpeg_destroy_compress(&state.cinfo);
    return ok;
}

// A band's output is only its file header: dropped.
void initDiscard(j_compress_ptr cinfo) {
    DestinationManager& dest = destinationOf(cinfo);
    dest.pub.next_output_byte = dest.buffer;
    dest.pub.free_in_buffer = kBufferBytes;
}
boolean emptyDiscard(j_compress_ptr cinfo) {
    initDiscard(cinfo);
    return TRUE;
}
void termDiscard(j_compress_ptr) {}

struct BandState {
    jpeg_compress_struct cinfo;
    ErrorManager error;
    DestinationManager dest;
    StoredArrays arrays;
};

// The coefficients of block rows [firstRow, lastRow) into the whole picture's arrays.
bool codeBand(const ZuGrimJPG& picture, const BandArrays& whole, int firstRow, int lastRow,
              char* message) {
    BandState state{};
    setUpQuietErrors(state.error);
    state.cinfo.err = &state.error.pub;
    if (setjmp(state.error.jump)) {
        std::memcpy(message, state.error.message, sizeof state.error.message);
        jpeg_destroy_compress(&state.cinfo);
        return false;
    }
    jpeg_create_compress(&state.cinfo);
    useStoredArrays(reinterpret_cast<j_common_ptr>(&state.cinfo), state.arrays, t_blockStore);
    state.arrays.band = &whole;
    state.arrays.bandFirstRow = static_cast<JDIMENSION>(firstRow);
    state.dest.pub.init_destination = initDiscard;
    state.dest.pub.empty_output_buffer = emptyDiscard;
    state.dest.pub.term_destination = termDiscard;
    state.cinfo.dest = &state.dest.pub;
    const int top = firstRow * DCTSIZE;
    setUpCompress(state.cinfo, picture, std::min(picture.GetHeight(), lastRow * DCTSIZE) - top);
    jpeg_start_compress(&state.cinfo, TRUE);
    writeRows(state.cinfo, picture, top);
    // Every coefficient is in once the last row is: libjpeg codes nothing before its first
    // pass has ended, and the scans after it are the scan coder's.
    jpeg_destroy_compress(&state.cinfo);
    // Into the order the scans read them, while the band's blocks are at hand.
    for (int c = 0; c < whole.count; ++c)
        JpegScanCoder::ToZigZag(whole.base[c] + size_t(firstRow) * whole.blocksWide,
                                size_t(lastRow - firstRow) * whole.blocksWide);
    return true;
}

std::string libjpegText(int code) {
    jpeg_error_mgr error;
    jpeg_std_error(&error);
    error.msg_code = code;
    jpeg_compress_struct cinfo{};
    cinfo.err = &error;
    char text[JMSG_LENGTH_MAX];
    (*error.format_message)(reinterpret_cast<j_common_ptr>(&cinfo), text);
    return text;
}

enum class ScanCoding { Written, Failed, NotTaken };

ScanCoding encodeByScans(ZuGrimJPG& picture, ZuGrimFile& file) {
    JpegScanCoder::Frame frame;
    if (!readFrame(picture, frame)) return ScanCoding::NotTaken;
    const size_t plane = size_t(frame.blocksWide) * size_t(frame.blocksHigh);
    PlaneArray<JBLOCK> blocks = TakePlaneArray<JBLOCK>(plane * frame.components.size());
    if (!blocks) return ScanCoding::NotTaken; // libjpeg says it runs short
    BandArrays whole{};
    whole.count = static_cast<int>(frame.components.size());
    whole.blocksWide = static_cast<JDIMENSION>(frame.blocksWide);
    whole.blocksHigh = static_cast<JDIMENSION>(frame.blocksHigh);
    for (size_t c = 0; c < frame.components.size(); ++c) {
        whole.base[c] = blocks.get() + c * plane;
        frame.components[c].blocks = whole.base[c];
    }
    std::mutex lock;
    std::string failure;
    try {
        RowPool::Shared().Run(frame.blocksHigh, kMinBandBlockRows, [&](int first, int last) {
            char message[JMSG_LENGTH_MAX] = {};
            if (codeBand(picture, whole, first, last, message)) return;
            std::lock_guard<std::mutex> hold(lock);
            if (failure.empty()) failure = message[0] ? message : libjpegText(JERR_OUT_OF_MEMORY);
        });
    } catch (const std::bad_alloc&) {
        return ScanCoding::NotTaken;
    }
    if (!failure.empty()) {
        picture.SetLastError(failure.c_str());
        return ScanCoding::Failed;
    }
    std::vector<std::vector<uint8_t>> parts;
    if (!JpegScanCoder::Code(frame, parts)) return ScanCoding::NotTaken;
    blocks.reset();
    for (const std::vector<uint8_t>& part : parts)
        if (file.Write(part.data(), 1, part.size()) != part.size()) {
            picture.SetLastError(libjpegText(JERR_FILE_WRITE).c_str());
            return ScanCoding::Failed;
        }
    (void)file.Flush();
    if (file.Error()) {
        picture.SetLastError(libjpegText(JERR_FILE_WRITE).c_str());
        return ScanCoding::Failed;
    }
    return ScanCoding::Written;
}

} // namespace

bool ZuGrimJPG::decodeOnce(ZuGrimFile& file, const JpegScanLayout* layout, bool& skipped) {
    std::vector<SkippedRange> ranges;
    BlockStore ownStore;
    DecodeState state{};
    setUpErrors(state.error, *this);
    state.cinfo.err = &state.error.pub;
    state.source.file = &file;
    state.source.position = file.Tell();
    state.source.pub.init_source = initSource;
    state.source.pub.fill_input_buffer = fillInputBuffer;
    state.source.pub.skip_input_data = skipInputData;
    state.source.pub.resync_to_restart = jpeg_resync_to_restart;
    state.source.pub.term_source = termSource;
    state.progress.pub.progress_monitor = stopAfterTooManyScans;
    state.layout = layout;
    state.skipped = &ranges;
    state.ownStore = &ownStore;
    state.orientation = 1;
    auto work = [&] { return decodeGuarded(*this, state); };
    const bool ok = runGuarded(state.error, reinterpret_cast<j_common_ptr>(&state.cinfo), work);
    trimBlockStore();
    skipped = state.skipping;
    return ok && TurnUpright(state.orientation);
}

void ZuGrimJPG::ReleaseDecodeMemory() {
    std::free(t_blockStore.blocks);
    t_blockStore.blocks = nullptr;
    t_blockStore.count = 0;
}

// A decode that left out scans and did not succeed proves nothing about the file: the
// whole stream is decoded again, so its picture or its error is the answer.
bool ZuGrimJPG::Decode(ZuGrimFile& file) {
    const int64_t start = file.Tell();
    bool skipped = false;
    m_bScansLeftOut = false;
    if (m_bSkipUnusedScans && m_nCoverWidth > 0 && m_nCoverHeight > 0 && start >= 0) {
        JpegScanLayout layout;
        const bool plain = ReadProgressiveScanLayout(file, kMaxScans, layout);
        if (file.Seek(start, SEEK_SET) != 0) {
            SetLastError("JPEG file cannot be read again");
            return false;
        }
        if (plain) {
            const bool ok = decodeOnce(file, &layout, skipped);
            m_bScansLeftOut = ok && skipped;
            if (ok || !skipped) return ok;
            SetLastError("");
            if (file.Seek(start, SEEK_SET) != 0) {
                SetLastError("JPEG file cannot be read again");
                return false;
            }
        }
    }
    return decodeOnce(file, nullptr, skipped);
}

bool ZuGrimJPG::Encode(ZuGrimFile& file) {
    if (HasPicture() && GetBpp() <= 8 && !IsGreyRamp()) {
        SetLastError(kOnlyRgbOrGrey);
        return false;
    }
    if (!m_bJpegSequential && HasPicture()) {
        const ScanCoding coded = encodeByScans(*this, file);
        if (coded != ScanCoding::NotTaken) return coded == ScanCoding::Written;
    }
    BlockStore store;
    store.pooled = true;
    EncodeState state{};
    setUpErrors(state.error, *this);
    state.cinfo.err = &state.error.pub;
    state.dest.file = &file;
    state.store = &store;
    state.dest.pub.init_destination = initDestination;
    state.dest.pub.empty_output_buffer = emptyOutputBuffer;
    state.dest.pub.term_destination = termDestination;
    auto work = [&] { return encodeGuarded(*this, state); };
    return runGuarded(state.error, reinterpret_cast<j_common_ptr>(&state.cinfo), work);
}
