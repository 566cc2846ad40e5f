#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class ZuGrim;

// Reads the merged image of a Photoshop file into a 24-bit picture for the open dialog's
// preview and the thumbnail browser. Layers are not read, and nothing is ever written.
class CPsdReader {
public:
    // What Load returns. kDone always comes with a picture: a file that ends before or inside
    // its image data, or whose image data holds far less than its size claims, is kNoPicture.
    enum Result : int {
        kDone = 0,
        kCannotOpen = -1,
        kNotPsd = 254,
        kHeaderError = -2,
        kColorModeError = -3,
        kResourceError = -4,
        kNoPicture = -5,
        kImageDataError = -6,
        kBitmapDepth = -7,
        kUnsupportedDepth = -8,
        kCannotCreate = -9,
        kZip = -10,
        kZipPredicted = -11,
        kUnknownCompression = -12,
    };

    CPsdReader();
    ~CPsdReader();
    CPsdReader(const CPsdReader&) = delete;
    CPsdReader& operator=(const CPsdReader&) = delete;

    // With a cover box set before a load, the picture is the file's every n-th sample of
    // every n-th row, n the largest whole number that still covers the box in both
    // directions (the whole picture when it is smaller); GetWidth and GetHeight stay the
    // file's. A preview then holds no more than the box's worth of samples.
    int32_t m_nCoverWidth = 0;
    int32_t m_nCoverHeight = 0;

    // Opens the file, reads it and closes it again.
    [[nodiscard]] int Load(const std::u16string& path);
    // Reads from the stream's position; the caller keeps the stream.
    [[nodiscard]] int Load(FILE* file);
    // Why the last Load made no picture; empty after one that did.
    const std::string& GetLastError() const { return m_strLastError; }
    // The text of a result code other than kDone.
    static const char* ResultText(int result);

    // Hands the picture over; null when none was made (or it was handed over already).
    [[nodiscard]] std::unique_ptr<ZuGrim> DetachBitmap();
    const ZuGrim* GetBitmap() const { return m_pBitmap.get(); }

    int GetChannels() const { return m_nChannels; }
    int GetHeight() const { return m_nHeight; }
    int GetWidth() const { return m_nWidth; }
    int GetDepth() const { return m_nDepth; }
    int GetColorMode() const { return m_nColorMode; }
    int GetIndexedColorCount() const { return m_nIndexedColors; }
    bool HasResolution() const { return m_bResolution; }
    int GetHorizontalResolution() const { return m_nHRes; }
    int GetVerticalResolution() const { return m_nVRes; }

    // Components scaled by 256, not yet clamped: white comes out as 256, 256, 255.
    static void LabToRgb(int lightness, int a, int b, int& red, int& green, int& blue);
    static void XyzToRgb(double x, double y, double z, int& red, int& green, int& blue);
    // c, m, y, k in 0..1 as amounts of ink; components in 0..255.
    static void CmykToRgb(double c, double m, double y, double k, int& red, int& green, int& blue);

private:
    [[nodiscard]] int loadStream(FILE* file);
    [[nodiscard]] bool ReadHeader(FILE* file);
    [[nodiscard]] bool ReadColorModeData(FILE* file);
    [[nodiscard]] bool ReadImageResources(FILE* file);
    [[nodiscard]] bool SkipLayerAndMaskInfo(FILE* file);
    [[nodiscard]] int ReadImageData(FILE* file);
    [[nodiscard]] bool CreateBitmap(int width, int height);
    void WritePixels(const std::vector<const uint8_t*>& planes, int width, int height);

    std::unique_ptr<ZuGrim> m_pBitmap;
    bool m_bDetached = false;

    int32_t m_nChannels = -1;
    int32_t m_nHeight = -1;
    int32_t m_nWidth = -1;
    int32_t m_nDepth = -1;
    int32_t m_nColorMode = -1;

    int32_t m_nColorModeLength = 0;
    std::vector<uint8_t> m_colorModeData;
    int32_t m_nIndexedColors = -1;

    // The image resource being read.
    uint32_t m_nResourceSectionLength = 0;
    uint32_t m_nResourceSignature = 0;
    int32_t m_nResourceId = -1;
    std::vector<uint8_t> m_resourceName;
    uint32_t m_nResourceSize = 0;

    int32_t m_nHRes = -1; // pixels per inch, the integer part of the file's 16.16 value
    int32_t m_nVRes = -1;
    bool m_bResolution = false;

    int64_t m_nFileEnd = -1; // where the stream ends, when it can be told
    std::string m_strLastError;
};
