/*
 * Ties each file type code to its extensions, dialog name and codec functions in one constant
 * table, which the lookups below scan from the top. Reading runs in a codec object that lives for
 * one call and hands its picture to the caller's image only after a successful decode. Writing
 * goes the other way: the codec borrows the image's picture and gives it back before the call
 * ends. The pattern builder turns type codes into dialog filter text through the same rows.
 */
#include "image/FormatTable.h"

#include "image/ZuGrim.h"
#include "image/ZuGrimFile.h"
#include "image/codecs/ZuGrimBMP.h"
#include "image/codecs/ZuGrimGIF.h"
#include "image/codecs/ZuGrimJPG.h"
#include "image/codecs/ZuGrimPCX.h"
#include "image/codecs/ZuGrimTIF.h"

#include <string>

namespace {

// The codec writes the image's own picture, lent to it for the call: no copy of the
// pixels, and the block comes back whatever the encoder did.
template <class Codec> bool encodeWith(ZuGrim& image, ZuGrimFile& file) {
    Codec codec;
    // Assigns only the ZuGrimInfo part; the picture itself arrives through the swap below.
    static_cast<ZuGrimInfo&>(codec) = image;
    struct Loan {
        ZuGrim& owner;
        ZuGrim& borrower;
        Loan(ZuGrim& o, ZuGrim& b) : owner(o), borrower(b) { borrower.SwapPicture(owner); }
        // Runs on an exception too. As loan is declared after codec, it is destroyed first, while
        // codec still exists to swap with.
        ~Loan() { borrower.SwapPicture(owner); }
    } loan(image, codec);
    const bool ok = codec.Encode(file);
    // The text has to be copied out here, because codec and its buffer end with this call.
    if (!ok) image.SetLastError(codec.m_szLastError);
    return ok;
}

// GIF frames and TIFF pages follow the image's m_nFrame.
template <class Codec, bool usesFrame>
bool decodeWith(ZuGrim& image, ZuGrimFile& file, bool keepError) {
    Codec codec;
    if (usesFrame) codec.m_nFrame = image.m_nFrame;
    codec.m_nCoverWidth = image.m_nCoverWidth;
    codec.m_nCoverHeight = image.m_nCoverHeight;
    if (codec.Decode(file)) {
        // A stored size counts only when both sides are positive; otherwise the decoded picture's
        // own size stands in for it.
        const bool stored = codec.m_nStoredWidth > 0 && codec.m_nStoredHeight > 0;
        // Both sizes are read before TakeOverFrom gets to change codec.
        const int storedWidth = stored ? codec.m_nStoredWidth : codec.GetWidth();
        const int storedHeight = stored ? codec.m_nStoredHeight : codec.GetHeight();
        if (!image.TakeOverFrom(codec)) return false;
        image.m_nStoredWidth = storedWidth;
        image.m_nStoredHeight = storedHeight;
        return true;
    }
    if (keepError) image.SetLastError(codec.m_szLastError);
    // The size the file gives, when the reader got that far: whoever opens it can tell a
    // picture too big for memory from a broken file.
    // A later reader that got nowhere keeps what an earlier one found.
    const bool stored = codec.m_nStoredWidth > 0 && codec.m_nStoredHeight > 0;
    // The same choice after a failure, with the header as fallback. A zero or negative side, such
    // as a negative biHeight, fails the test below and leaves the image's sizes alone.
    const int width = stored ? codec.m_nStoredWidth : codec.m_head.biWidth;
    const int height = stored ? codec.m_nStoredHeight : codec.m_head.biHeight;
    if (width > 0 && height > 0) {
        image.m_nStoredWidth = width;
        image.m_nStoredHeight = height;
    }
    return false;
}

using E = std::u16string_view;
// The rows hold spans over these arrays, so they need static lifetime.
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

constexpr int kBrowserList[] = {kFormatJpeg, kFormatNative, kFormatBmp, kFormatTiff, kFormatGif};
// Independent of inOpenList: PSD is gathered here although its row has that flag false.
constexpr int kAllPictures[] = {kFormatBmp, kFormatGif,    kFormatJpeg, kFormatTiff,
                                kFormatPcx, kFormatNative, kFormatPsd};

// Row order is not detection order: by detectRank BMP comes first, then JPEG, GIF, TIFF and PCX.
// The native row is marked saved yet has no encode, so test the pointer before calling it.
constexpr FormatRow kRows[] = {
    {kFormatJpeg, u"jpg", kJpeg, true, true, 1, decodeWith<ZuGrimJPG, false>,
     encodeWith<ZuGrimJPG>},
    {kFormatBmp, u"bmp", kBmp, true, true, 0, decodeWith<ZuGrimBMP, false>, encodeWith<ZuGrimBMP>},
    {kFormatGif, u"gif", kGif, true, true, 2, decodeWith<ZuGrimGIF, true>, encodeWith<ZuGrimGIF>},
    {kFormatTiff, u"tif", kTiff, true, true, 3, decodeWith<ZuGrimTIF, true>, encodeWith<ZuGrimTIF>},
    {kFormatPcx, u"pcx", kPcx, true, false, 4, decodeWith<ZuGrimPCX, false>, nullptr},
    {kFormatNative, u"vqd", kNative, true, true, -1, nullptr, nullptr},
    {kFormatNativeAlt, u"zlq", kNativeAlt, false, false, -1, nullptr, nullptr},
    {kFormatPsd, u"psd", {}, false, false, -1, nullptr, nullptr},
    {kFormatMpeg, u"mpg", kMpeg, false, false, -1, nullptr, nullptr},
    {kFormatWave, u"wav", kWave, false, false, -1, nullptr, nullptr},
    {kFormatAvi, u"avi", kAvi, false, false, -1, nullptr, nullptr},
    {kFormatMp3, u"mp3", kMp3, false, false, -1, nullptr, nullptr},
    {kFormatWmv, u"wmv", kWmv, false, false, -1, nullptr, nullptr},
};

} // namespace

std::span<const FormatRow> FormatTable() {
    return kRows;
}

// The result points into the constant table and stays valid for the whole run.
const FormatRow* FindFormat(int type) {
    for (const FormatRow& row : kRows)
        if (row.type == type) return &row;
    return nullptr;
}

// Compares exactly, so "JPG" gives -1. So does "psd", whose row has an empty extension list.
int FindFormatOfExtension(std::u16string_view extension) {
    for (const FormatRow& row : kRows)
        for (std::u16string_view e : row.extensions)
            if (e == extension) return row.type;
    return -1;
}

std::span<const int> BrowserTypeList() {
    return kBrowserList;
}

std::span<const int> AllPictureTypes() {
    return kAllPictures;
}

// For JPEG and PSD this gives "*.jpg;*.psd", or "*.jpg;*.jpeg;*.psd" with allExtensions.
std::u16string PatternOfTypes(std::span<const int> types, bool allExtensions) {
    std::u16string pattern;
    const auto add = [&pattern](std::u16string_view extension) {
        // Written before an entry rather than after it, so a skipped code leaves no stray
        // separator.
        if (!pattern.empty()) pattern += u';';
        pattern.append(u"*.").append(extension);
    };
    for (const int type : types) {
        const FormatRow* row = FindFormat(type);
        if (!row) continue;
        if (!allExtensions || row->extensions.empty())
            add(row->name);
        else
            for (std::u16string_view extension : row->extensions)
                add(extension);
    }
    return pattern;
}
