// Any bytes through the JPEG reader: it must refuse or decode them without reading or
// writing outside its buffers, printing anything or hanging.
#include "image/ZuGrimFile.h"
#include "fuzz/FuzzInput.h"
#include "image/codecs/ZuGrimJPG.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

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
    const bool small = static_cast<unsigned long>(cinfo.image_width) * cinfo.image_height <= kMaxFuzzPixels;
    jpeg_destroy_decompress(&cinfo);
    return small;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || !smallEnough(data, size)) return 0;
    FuzzInput input(data, size);
    if (!input) return 0;
    ZuGrimJPG codec;
    if (codec.Decode(input.Stream())) TouchRows(codec);
    return 0;
}
