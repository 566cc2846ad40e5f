#pragma once

#include "image/ZuGrim.h"

#include <string>

typedef struct tiff TIFF;

// TIFF through libtiff: reads page m_nFrame (from 0) of a file, the file's orientation
// honoured, and writes a picture as a single big-endian page. One- to 16-bit single-sample
// grey and palette pages become 1-, 4- or 8-bit pictures; RGB, L*a*b* and everything else
// libtiff can turn into RGBA becomes 24 bits (alpha dropped, colour as if unpremultiplied).
class ZuGrimTIF : public ZuGrim {
public:
    ZuGrimTIF() : ZuGrim(kFormatTiff) {}

    // On false the reason is in m_szLastError.
    [[nodiscard]] bool Decode(ZuGrimFile& file);
    [[nodiscard]] bool Encode(ZuGrimFile& file);
    // Writes the directory and rows of the one page; false when libtiff refuses a row.
    [[nodiscard]] bool EncodePage(TIFF* tif);

    // One libtiff handle's view of the stream: offsets count from where the stream stood
    // at the open, and what libtiff had to say is kept here (nothing is printed).
    struct Client {
        ZuGrimFile* file = nullptr;
        int64_t base = 0;
        std::string firstError;
        std::string firstWarning;
    };
    // A libtiff handle over the stream, which it never closes; null when libtiff refuses
    // the stream. client must outlive the handle.
    [[nodiscard]] static TIFF* OpenStream(ZuGrimFile& file, const char* mode, Client& client);

private:
    // Each returns null when done, else the error text.
    [[nodiscard]] const char* decodePage(TIFF* tif);
    [[nodiscard]] const char* readStrips(TIFF* tif, int photometric, int bitsPerSample,
                                         bool signedSamples, uint32_t rowsPerStrip);
    [[nodiscard]] const char* readRgba(TIFF* tif);
    // Contiguous RGB of 8 or 16 bits; extra samples are passed over.
    [[nodiscard]] const char* readRgbStrips(TIFF* tif, int samples, int bitsPerSample,
                                            bool signedSamples, uint32_t rowsPerStrip);
    // Unsigned 16-bit RGB with alpha (the fourth sample) by strips or tiles, interleaved or
    // in planes; an associated alpha is taken off the colour at 16 bits.
    [[nodiscard]] const char* readRgbAlpha16(TIFF* tif, int samples, bool contiguous,
                                             bool associatedAlpha, uint32_t rowsPerStrip);
    [[nodiscard]] const char* readLabStrips(TIFF* tif, int samples, int bitsPerSample,
                                            uint32_t rowsPerStrip);
    // Reads every strip of the page and hands each decoded line with its stored row.
    template <class CopyLine>
    [[nodiscard]] const char* readStripLines(TIFF* tif, size_t lineBytes, uint32_t rowsPerStrip,
                                             CopyLine copyLine);
    [[nodiscard]] const char* fillPalette(TIFF* tif, int photometric, int bitsPerSample);
    // Turns the decoded page upright.
    [[nodiscard]] const char* applyOrientation(int orientation);
};
