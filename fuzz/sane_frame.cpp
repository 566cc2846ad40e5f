// A scanner that reports any parameters and sends any bytes: the picture that comes out
// is within the limits and its size matches its header, or there is none.
#include "platform/DibTypes.h"
#include "platform/PlanePool.h"
#include "shell/ScanImage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Reads little-endian fields from the front of the input.
struct Reader {
    const uint8_t* data;
    size_t size;
    int32_t Int(int bytes) {
        int32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const uint8_t b = size ? *data : 0;
            if (size) ++data, --size;
            v |= int32_t(b) << (8 * i);
        }
        return bytes == 2 ? int16_t(v) : v;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReleaseKeptPlanesLast planesGoBack; // the input's planes go back at its end, as on a close
    Reader in{data, size};
    ScanImageAssembler image;
    const int frames = 1 + (in.Int(1) & 3);
    bool ok = true;
    for (int f = 0; f < frames && ok; ++f) {
        ScanParameters p;
        p.format = in.Int(1) % 6;
        p.lastFrame = f == frames - 1;
        p.pixelsPerLine = in.Int(2);
        p.lines = in.Int(2);
        p.bytesPerLine = in.Int(2);
        const int depths[] = {1, 8, 16, 4};
        p.depth = depths[in.Int(1) & 3];
        // A claimed picture of many megapixels only makes the run clear memory for seconds;
        // the limits themselves are the unit tests' business.
        if (int64_t(p.pixelsPerLine) * p.lines > (int64_t(1) << 22)) break;
        if (!image.BeginFrame(p)) break;
        // The frame's bytes in pieces whose lengths come from the input too, at most 4 KiB
        // of the input each, and never more than a few frames' worth in all.
        while (in.size > 0 && !image.Full()) {
            const size_t piece = std::min<size_t>(in.size, 1 + size_t(in.Int(2) & 0xFFF));
            if (!image.Append(in.data, piece)) break;
            in.data += piece;
            in.size -= piece;
        }
        ok = image.EndFrame();
    }
    const std::vector<uint8_t> dib = image.TakeDib();
    if (dib.empty()) return 0;
    const BitmapInfoHeader h = BitmapInfoHeader::Load(dib.data());
    if (h.biWidth < 1 || h.biWidth > 32767 || h.biHeight < 1 || h.biHeight > 32767) std::abort();
    const int64_t rowBytes = (int64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    if (dib.size() != 40 + h.biClrUsed * 4 + size_t(rowBytes * h.biHeight)) std::abort();
    return 0;
}
