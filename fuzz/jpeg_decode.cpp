// Any bytes through the JPEG reader: it must refuse or decode them without reading or
// writing outside its buffers, printing anything or hanging.
#include "fuzz/FuzzInput.h"
#include "image/ZuGrimFile.h"
#include "image/codecs/ZuGrimJPG.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// Pictures the reader accepts may be 2^28 pixels; decoding one from a few bytes is slow
// but right, so the fuzzer spends its time on smaller ones.
constexpr unsigned long kMaxFuzzPixels = 1ul << 20;

struct QuietError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void jumpBack(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<QuietError*>(cinfo->err)->jump, 1);
}

void printNothing(j_common_ptr) {}

bool smallEnough(const uint8_t* data, size_t size) {
    jpeg_decompress_struct cinfo{};
    QuietError error{};
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jumpBack;
    error.pub.output_message = printNothing;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return true; // the reader must refuse it too
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const bool small =
        static_cast<unsigned long>(cinfo.image_width) * cinfo.image_height <= kMaxFuzzPixels;
    jpeg_destroy_decompress(&cinfo);
    return small;
}

struct Outcome {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> bits;
};

// A decode reduced to 1/8, as the thumbnails make it, which may leave scans out.
Outcome decodeReduced(const uint8_t* data, size_t size, bool skip) {
    Outcome outcome;
    FuzzInput input(data, size);
    if (!input) return outcome;
    ZuGrimJPG codec;
    codec.m_nCoverWidth = codec.m_nCoverHeight = 1;
    codec.m_bSkipUnusedScans = skip;
    outcome.ok = codec.Decode(input.Stream());
    outcome.error = codec.GetLastError();
    if (outcome.ok && codec.HasPicture()) {
        TouchRows(codec);
        outcome.bits.assign(codec.m_pBits,
                            codec.m_pBits + size_t(codec.m_nRowBytes) * size_t(codec.GetHeight()));
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || !smallEnough(data, size)) return 0;
    {
        FuzzInput input(data, size);
        if (!input) return 0;
        ZuGrimJPG codec;
        if (codec.Decode(input.Stream())) TouchRows(codec);
    }
    // Leaving scans out must change neither the samples nor the error.
    const Outcome skipping = decodeReduced(data, size, true);
    const Outcome full = decodeReduced(data, size, false);
    if (skipping.ok != full.ok || skipping.error != full.error || skipping.bits != full.bits)
        __builtin_trap();
    return 0;
}
