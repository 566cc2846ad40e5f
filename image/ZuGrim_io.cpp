// Format dispatch: a format type code becomes the work of one codec object, and the
// picture moves between the caller's image and that object.
#include "image/ZuGrim.h"

#include "image/ZuGrimFile.h"
#include "image/codecs/ZuGrimBMP.h"
#include "image/codecs/ZuGrimGIF.h"
#include "image/codecs/ZuGrimJPG.h"
#include "image/codecs/ZuGrimPCX.h"
#include "image/codecs/ZuGrimTIF.h"
#include "platform/Files.h"
#include "platform/Utf.h"

namespace {

constexpr const char* kUnsupported = "Unsupported operation for this format";

// The codec writes the image's own picture, lent to it for the call: no copy of the
// pixels, and the block comes back whatever the encoder did.
template <class Codec>
bool encodeWith(ZuGrim& image, ZuGrimFile& file) {
    Codec codec;
    static_cast<ZuGrimInfo&>(codec) = image;
    struct Loan {
        ZuGrim& owner;
        ZuGrim& borrower;
        Loan(ZuGrim& o, ZuGrim& b) : owner(o), borrower(b) { borrower.SwapPicture(owner); }
        ~Loan() { borrower.SwapPicture(owner); }
    } loan(image, codec);
    const bool ok = codec.Encode(file);
    if (!ok) image.SetLastError(codec.m_szLastError);
    return ok;
}

// keepError: whether a failure's text reaches the caller (not while detecting).
template <class Codec, bool usesFrame>
bool decodeWith(ZuGrim& image, ZuGrimFile& file, bool keepError) {
    Codec codec;
    if (usesFrame) codec.m_nFrame = image.m_nFrame;
    codec.m_nCoverWidth = image.m_nCoverWidth;
    codec.m_nCoverHeight = image.m_nCoverHeight;
    if (codec.Decode(file)) {
        const bool stored = codec.m_nStoredWidth > 0 && codec.m_nStoredHeight > 0;
        const int storedWidth = stored ? codec.m_nStoredWidth : codec.GetWidth();
        const int storedHeight = stored ? codec.m_nStoredHeight : codec.GetHeight();
        if (!image.TakeOverFrom(codec)) return false;
        image.m_nStoredWidth = storedWidth;
        image.m_nStoredHeight = storedHeight;
        return true;
    }
    if (keepError) image.SetLastError(codec.m_szLastError);
    return false;
}

struct CodecEntry {
    int formatType;
    bool (*decode)(ZuGrim&, ZuGrimFile&, bool keepError);
    bool (*encode)(ZuGrim&, ZuGrimFile&); // null: read only
};

// In the order detection tries them; GIF frames and TIFF pages follow m_nFrame.
constexpr CodecEntry kCodecs[] = {
    {kFormatBmp, decodeWith<ZuGrimBMP, false>, encodeWith<ZuGrimBMP>},
    {kFormatJpeg, decodeWith<ZuGrimJPG, false>, encodeWith<ZuGrimJPG>},
    {kFormatGif, decodeWith<ZuGrimGIF, true>, encodeWith<ZuGrimGIF>},
    {kFormatTiff, decodeWith<ZuGrimTIF, true>, encodeWith<ZuGrimTIF>},
    {kFormatPcx, decodeWith<ZuGrimPCX, false>, nullptr},
};

const CodecEntry* findCodec(int formatType) {
    for (const CodecEntry& entry : kCodecs)
        if (entry.formatType == formatType) return &entry;
    return nullptr;
}

bool isNativeType(int formatType) {
    return formatType == kFormatNative || formatType == kFormatNativeAlt;
}

} // namespace

bool ZuGrim::Encode(ZuGrimFile& file, int formatType) {
    if (isNativeType(formatType)) return true;
    const CodecEntry* codec = findCodec(formatType);
    if (!codec || !codec->encode) {
        SetLastError(kUnsupported);
        return false;
    }
    return codec->encode(*this, file);
}

bool ZuGrim::Decode(ZuGrimFile& file, int formatType) {
    if (isNativeType(formatType)) return true;
    if (formatType == kFormatDetect) {
        const int64_t start = file.Tell();
        bool first = true;
        for (const CodecEntry& codec : kCodecs) {
            if (!first && (start < 0 || file.Seek(start, SEEK_SET) != 0)) return false;
            first = false;
            if (codec.decode(*this, file, false)) return true;
        }
        return false;
    }
    const CodecEntry* codec = findCodec(formatType);
    if (!codec) {
        SetLastError(kUnsupported);
        return false;
    }
    return codec->decode(*this, file, true);
}

bool ZuGrim::EncodeStream(FILE* file, int formatType) {
    ZuGrimFile stream;
    stream.AttachFile(file);
    return Encode(stream, formatType);
}

bool ZuGrim::DecodeStream(FILE* file, int formatType) {
    ZuGrimFile stream;
    stream.AttachFile(file);
    return Decode(stream, formatType);
}

bool ZuGrim::Save(const std::u16string& fileName, int formatType) {
    // The native types are written elsewhere; here they leave any file alone.
    if (isNativeType(formatType)) return true;
    const CodecEntry* codec = findCodec(formatType);
    if (!codec || !codec->encode) {
        SetLastError(kUnsupported);
        return false;
    }
    if (fileName.empty()) return false;
    SafeFileWriter writer(Utf16ToUtf8(fileName));
    if (!writer.Open()) return false;
    if (!EncodeStream(writer.Stream(), formatType)) return false;
    if (!writer.Commit()) {
        SetLastError("Error writing file");
        return false;
    }
    return true;
}

bool ZuGrim::Load(const std::u16string& fileName, int formatType) {
    FILE* file = OpenFileUtf16(fileName, "rb");
    if (!file) return false;
    bool ok = DecodeStream(file, formatType);
    std::fclose(file);
    if (ok) return true;
    file = OpenFileUtf16(fileName, "rb");
    if (!file) return false;
    ok = DecodeStream(file, kFormatDetect);
    std::fclose(file);
    return ok;
}
