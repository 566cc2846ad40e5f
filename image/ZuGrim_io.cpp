// Format dispatch: a format type code becomes the work of one codec object, and the
// picture moves between the caller's image and that object.
#include "image/ZuGrim.h"

#include "image/FormatTable.h"
#include "image/ZuGrimFile.h"
#include "platform/Files.h"
#include "platform/Utf.h"

namespace {

constexpr const char* kUnsupported = "Unsupported operation for this format";

// The row of a type the codecs read, or null.
const FormatRow* findCodec(int formatType) {
    const FormatRow* row = FindFormat(formatType);
    return row && row->decode ? row : nullptr;
}

// Encode, Decode and Save answer true for these types without using a codec, so a true result does
// not prove that any data was read or written.
bool isNativeType(int formatType) {
    return formatType == kFormatNative || formatType == kFormatNativeAlt;
}

} // namespace

bool ZuGrim::Encode(ZuGrimFile& file, int formatType) {
    if (isNativeType(formatType)) return true;
    const FormatRow* codec = findCodec(formatType);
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
        // Ranks are tried from 0 upwards, and the first rank without a decoding row ends the
        // search, so ranks must run without gaps: with 0, 1 and 3 in the table, 3 is never
        // reached. If two rows share a rank, the later one is used.
        for (int rank = 0;; ++rank) {
            const FormatRow* codec = nullptr;
            for (const FormatRow& row : FormatTable())
                if (row.decode && row.detectRank == rank) codec = &row;
            if (!codec) return false;
            // A failed attempt may have moved the file position, so each retry goes back to where
            // the caller's stream stood. A stream that cannot report its position gets one attempt
            // only.
            if (!first && (start < 0 || file.Seek(start, SEEK_SET) != 0)) return false;
            first = false;
            if (codec->decode(*this, file, false)) return true;
        }
    }
    const FormatRow* codec = findCodec(formatType);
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
    // The codec is looked up before the writer opens, so an unsupported type fails with the target
    // untouched.
    const FormatRow* codec = findCodec(formatType);
    if (!codec || !codec->encode) {
        SetLastError(kUnsupported);
        return false;
    }
    if (fileName.empty()) return false;
    SafeFileWriter writer(Utf16ToUtf8(fileName));
    if (!writer.Open()) return false;
    // Returning here skips Commit, which must run only after the whole picture has been encoded.
    if (!EncodeStream(writer.Stream(), formatType)) return false;
    if (!writer.Commit()) {
        SetLastError("Error writing file");
        return false;
    }
    return true;
}

bool ZuGrim::Load(const std::u16string& fileName, int formatType) {
    FileStream file = OpenFileUtf16(fileName, "rb");
    if (!file) return false;
    const bool ok = DecodeStream(file.Get(), formatType);
    file.Reset();
    if (ok) return true;
    // A decode that failed under the requested type gets a second chance through detection, on a
    // freshly opened stream.
    file = OpenFileUtf16(fileName, "rb");
    return file && DecodeStream(file.Get(), kFormatDetect);
}
