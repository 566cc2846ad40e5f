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

template <class Codec>
bool encodeWith(ZuGrim& image, ZuGrimFile& file) {
    Codec codec;
    codec.CloneFrom(&image);
    const bool ok = codec.Encode(file);
    if (!ok) image.SetLastError(codec.m_szLastError);
    return ok;
}

// keepError: whether a failure's text reaches the caller (not while detecting).
template <class Codec, bool usesFrame>
bool decodeWith(ZuGrim& image, ZuGrimFile& file, bool keepError) {
    Codec codec;
    if (usesFrame) codec.m_nFrame = image.m_nFrame;
    if (codec.Decode(file)) return image.TakeOverFrom(codec);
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
