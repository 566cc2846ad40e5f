// Format dispatch: a format type code becomes the work of one codec object, and the
// picture moves between the caller's image and that object.
#include "image/ZuGrim.h"

#include "image/ZuGrimFile.h"
#include "image/codecs/ZuGrimBMP.h"
#include "image/codecs/ZuGrimGIF.h"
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
template <class Codec>
bool decodeWith(ZuGrim& image, ZuGrimFile& file, bool keepError, bool usesFrame) {
    Codec codec;
    if (usesFrame) codec.m_nFrame = image.m_nFrame;
    if (codec.Decode(file)) return image.TakeOverFrom(codec);
    if (keepError) image.SetLastError(codec.m_szLastError);
    return false;
}

bool decodeAs(ZuGrim& image, ZuGrimFile& file, int formatType, bool keepError) {
    switch (formatType) {
    case kFormatBmp:
        return decodeWith<ZuGrimBMP>(image, file, keepError, false);
    case kFormatGif:
        return decodeWith<ZuGrimGIF>(image, file, keepError, true);
    default:
        return false;
    }
}

// The readers that detection tries, in turn.
constexpr int kDetectionOrder[] = {kFormatBmp, kFormatGif};

bool isNativeType(int formatType) {
    return formatType == kFormatNative || formatType == kFormatNativeAlt;
}

bool canEncode(int formatType) {
    return formatType == kFormatBmp || formatType == kFormatGif;
}

bool canDecode(int formatType) {
    return formatType == kFormatBmp || formatType == kFormatGif;
}

} // namespace

bool ZuGrim::Encode(ZuGrimFile& file, int formatType) {
    if (isNativeType(formatType)) return true;
    switch (formatType) {
    case kFormatBmp:
        return encodeWith<ZuGrimBMP>(*this, file);
    case kFormatGif:
        return encodeWith<ZuGrimGIF>(*this, file);
    default:
        SetLastError(kUnsupported);
        return false;
    }
}

bool ZuGrim::Decode(ZuGrimFile& file, int formatType) {
    if (isNativeType(formatType)) return true;
    if (formatType == kFormatDetect) {
        const int64_t start = file.Tell();
        bool first = true;
        for (const int type : kDetectionOrder) {
            if (!first && (start < 0 || file.Seek(start, SEEK_SET) != 0)) return false;
            first = false;
            if (decodeAs(*this, file, type, false)) return true;
        }
        return false;
    }
    if (!canDecode(formatType)) {
        SetLastError(kUnsupported);
        return false;
    }
    return decodeAs(*this, file, formatType, true);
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
    if (!canEncode(formatType)) {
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
