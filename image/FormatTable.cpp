#include "image/FormatTable.h"

#include "image/ZuGrim.h"
#include "image/ZuGrimFile.h"
#include "image/codecs/ZuGrimBMP.h"
#include "image/codecs/ZuGrimGIF.h"
#include "image/codecs/ZuGrimJPG.h"
#include "image/codecs/ZuGrimPCX.h"
#include "image/codecs/ZuGrimTIF.h"

namespace {

template <class Codec> bool encodeWith(ZuGrim& image, ZuGrimFile& file) {
    Codec codec;
    codec.CloneFrom(&image);
    const bool ok = codec.Encode(file);
    if (!ok) image.SetLastError(codec.m_szLastError);
    return ok;
}

// GIF frames and TIFF pages follow the image's m_nFrame.
template <class Codec, bool usesFrame>
bool decodeWith(ZuGrim& image, ZuGrimFile& file, bool keepError) {
    Codec codec;
    if (usesFrame) codec.m_nFrame = image.m_nFrame;
    if (codec.Decode(file)) return image.TakeOverFrom(codec);
    if (keepError) image.SetLastError(codec.m_szLastError);
    return false;
}

using E = std::u16string_view;
constexpr E kJpeg[] = {u"jpg", u"jpeg"};
constexpr E kBmp[] = {u"bmp"};
constexpr E kGif[] = {u"gif"};
constexpr E kTiff[] = {u"tif", u"tiff"};
constexpr E kPcx[] = {u"pcx"};
constexpr E kNative[] = {u"vqd"};
constexpr E kNativeAlt[] = {u"zlq"};
constexpr E kMpeg[] = {u"mpg", u"mpeg"};
constexpr E kWave[] = {u"wav"};
constexpr E kAvi[] = {u"avi"};
constexpr E kMp3[] = {u"mp3"};
constexpr E kWmv[] = {u"wmv"};

constexpr FormatRow kRows[] = {
    {kFormatJpeg, u"jpg", kJpeg, u"*.jpg;*.jpeg", true, true, 1, decodeWith<ZuGrimJPG, false>,
     encodeWith<ZuGrimJPG>},
    {kFormatBmp, u"bmp", kBmp, u"*.bmp", true, true, 0, decodeWith<ZuGrimBMP, false>,
     encodeWith<ZuGrimBMP>},
    {kFormatGif, u"gif", kGif, u"*.gif", true, true, 2, decodeWith<ZuGrimGIF, true>,
     encodeWith<ZuGrimGIF>},
    {kFormatTiff, u"tif", kTiff, u"*.tif;*.tiff", true, true, 3, decodeWith<ZuGrimTIF, true>,
     encodeWith<ZuGrimTIF>},
    {kFormatPcx, u"pcx", kPcx, u"*.pcx", true, false, 4, decodeWith<ZuGrimPCX, false>, nullptr},
    {kFormatNative, u"vqd", kNative, u"*.vqd", true, true, -1, nullptr, nullptr},
    {kFormatNativeAlt, u"zlq", kNativeAlt, u"*.zlq", false, false, -1, nullptr, nullptr},
    {kFormatMpeg, u"mpg", kMpeg, u"*.mpg;*.mpeg", false, false, -1, nullptr, nullptr},
    {kFormatWave, u"wav", kWave, u"*.wav", false, false, -1, nullptr, nullptr},
    {kFormatAvi, u"avi", kAvi, u"*.avi", false, false, -1, nullptr, nullptr},
    {kFormatMp3, u"mp3", kMp3, u"*.mp3", false, false, -1, nullptr, nullptr},
    {kFormatWmv, u"wmv", kWmv, u"*.wmv", false, false, -1, nullptr, nullptr},
};

} // namespace

std::span<const FormatRow> FormatTable() {
    return kRows;
}

const FormatRow* FindFormat(int type) {
    for (const FormatRow& row : kRows)
        if (row.type == type) return &row;
    return nullptr;
}

int FindFormatOfExtension(std::u16string_view extension) {
    for (const FormatRow& row : kRows)
        for (std::u16string_view e : row.extensions)
            if (e == extension) return row.type;
    return -1;
}
