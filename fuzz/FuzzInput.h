#pragma once

#include "image/ZuGrim.h"
#include "image/ZuGrimFile.h"
#include "platform/Files.h"
#include "platform/PlanePool.h"

#include <cstdint>
#include <cstdio>

// A fuzz input as the read-only stdio stream the readers take, closed at the end. Each input
// is one picture opened and closed: the planes its reader dropped go back to the system at
// the end, as a closed document's do, rather than piling up in the pool across inputs.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size)
        : m_file(size != 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : nullptr) {
        if (m_file) m_stream.AttachFile(m_file.Get());
    }

    explicit operator bool() const { return bool(m_file); }
    FILE* File() const { return m_file.Get(); }
    ZuGrimFile& Stream() { return m_stream; }

private:
    ReleaseKeptPlanesLast m_planesGoBack; // first, so it goes after the target's pictures
    FileStream m_file;
    ZuGrimFile m_stream;
};

// Reads the rows of a decoded picture, so that a block shorter than its header says shows
// up under the address sanitizer.
inline void TouchRows(const ZuGrim& picture) {
    const uint8_t* bits = picture.GetPixelBits();
    if (!bits) return;
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < picture.m_head.biSizeImage; i += 61) sum = static_cast<uint8_t>(sum + bits[i]);
    if (picture.m_head.biSizeImage) sum = static_cast<uint8_t>(sum + bits[picture.m_head.biSizeImage - 1]);
}
