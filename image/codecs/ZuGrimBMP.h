#pragma once

#include "image/ZuGrim.h"

// Windows bitmaps: writes the picture's DIB block behind a file header; reads files with
// or without the file header, OS/2 and Windows info headers of every length, 1-, 4-, 8-,
// 24- and 32-bit rows, RLE8 and RLE4, and 16- and 32-bit bit fields (widened to 24 bits).
class ZuGrimBMP : public ZuGrim {
public:
    ZuGrimBMP() : ZuGrim(kFormatBmp) {}

    [[nodiscard]] bool Encode(ZuGrimFile& file);
    // On false the reason, if any, is in m_szLastError.
    [[nodiscard]] bool Decode(ZuGrimFile& file);

    // What the reader learnt of the file's own info header beyond the 40 bytes it keeps.
    struct FileInfo {
        uint32_t headerBytes = 0; // 12, or 16 and more
        int32_t fileHeight = 0;   // as stored: negative for top-down rows
        uint32_t masks[3] = {};   // red, green, blue bit fields, when the header has them
        bool hasMasks = false;
    };
    // Reads the info header at the stream's position, checks that it describes a bitmap
    // this reader can take, and leaves it normalised in header (biSize 40, biHeight
    // positive, biSizeImage and biClrUsed filled in). room is how many bytes the header may
    // take (-1 when unknown); a refusal leaves its reason in m_szLastError.
    [[nodiscard]] bool ReadInfoHeader(ZuGrimFile& file, BitmapInfoHeader& header, FileInfo& info,
                                      int64_t room = -1);

private:
    [[nodiscard]] bool readRows(ZuGrimFile& file, uint8_t* rows, int rowBytes, bool topDown);
    // RLE8 or RLE4 data up to the end-of-picture code or the end of the stream; runs and
    // deltas that leave the picture write nothing.
    [[nodiscard]] bool decodeRle(ZuGrimFile& file, bool fourBits);
    void putIndex(int x, int y, uint8_t index, bool fourBits);
};
