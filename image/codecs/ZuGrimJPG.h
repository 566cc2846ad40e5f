#pragma once

#include "image/ZuGrim.h"

struct JpegScanLayout;

// JPEG through libjpeg: reads greyscale, colour and CMYK files into 8- and 24-bit
// pictures; writes grey-ramp pictures as one-component and all others as colour
// progressive JFIF files at the picture's quality and resolution, without subsampling
// (sequential ones, with the same samples, when m_bJpegSequential asks).
// The caller's stream is only read or written, never closed or taken over.
class ZuGrimJPG : public ZuGrim {
public:
    ZuGrimJPG() : ZuGrim(kFormatJpeg) {}

    // On false the reason is in m_szLastError and nothing is written when the picture
    // has a palette other than the identity grey ramp.
    [[nodiscard]] bool Encode(ZuGrimFile& file);
    // On false the reason is in m_szLastError.
    [[nodiscard]] bool Decode(ZuGrimFile& file);

    // A decode reduced to 1/8 by the cover box reads, of a progressive file, only the scans
    // that reach its picture: the samples are those of the decode of every scan at 1/8.
    // False decodes every scan.
    bool m_bSkipUnusedScans = true;
    // After a successful decode: whether scan data was left out.
    bool m_bScansLeftOut = false;

    // Reduced decodes of progressive files keep their coefficient memory (up to 160 MB) for
    // the next one on the same thread; this gives the calling thread's back. A thread's
    // ending does too.
    static void ReleaseDecodeMemory();

private:
    // layout: the file's scans when some may be left out; skipped tells whether some were.
    [[nodiscard]] bool decodeOnce(ZuGrimFile& file, const JpegScanLayout* layout, bool& skipped);
};
