// Any bytes through the GIF reader, frame 0 or 1 by the input's length; a picture that
// loads is written back, so the encoder meets every palette and size the reader makes.
#include "image/ZuGrimFile.h"
#include "image/codecs/ZuGrimGIF.h"
#include "platform/Files.h"
#include "platform/PlanePool.h"

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReleaseKeptPlanesLast planesGoBack; // the input's planes go back at its end, as on a close
    if (size == 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    FileStream in(fmemopen(bytes.data(), bytes.size(), "rb"));
    if (!in) return 0;
    ZuGrimGIF image;
    image.m_nFrame = static_cast<int>(size & 1);
    ZuGrimFile stream;
    stream.AttachFile(in.Get());
    const bool loaded = image.Decode(stream);
    in.Reset();
    if (!loaded || int64_t(image.GetWidth()) * image.GetHeight() > (1 << 20)) return 0;

    std::vector<uint8_t> out(64 << 10);
    const FileStream sink(fmemopen(out.data(), out.size(), "wb"));
    if (!sink) return 0;
    ZuGrimFile written;
    written.AttachFile(sink.Get());
    // A picture larger than the sink ends in a write error, which is an answer like any other.
    (void)image.Encode(written);
    return 0;
}
