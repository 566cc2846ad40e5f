/*
 * Turns raw property and image bytes into plain values, checking format and length before reading.
 * IsIconic, HasAtom and Extents read their elements through Cardinals, which gives an empty list
 * for a wrong format, so a bad reply comes out as false or nothing. Title and DecodeImage check
 * their own bytes. Results are copies, so the reply's memory need only last for the call.
 */
#include "platform/X11Replies.h"

#include "platform/CheckedSize.h"
#include "platform/Utf.h"
#include "platform/WindowSource.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace X11 {

namespace {

// Window frames are a few dozen pixels; anything past this is not a frame.
constexpr uint32_t kMaxExtent = 4096;

} // namespace

std::vector<uint32_t> Cardinals(const Property& property, size_t limit) {
    std::vector<uint32_t> values;
    if (property.format != 32 || !property.data) return values;
    // Whole elements only: a length of 10 bytes gives 2 values and the last 2 bytes are ignored.
    const size_t count = std::min(property.length / 4, limit);
    values.resize(count);
    // Copied rather than read through a uint32_t pointer, since the bytes carry no promise of
    // alignment.
    if (count) std::memcpy(values.data(), property.data, count * 4);
    return values;
}

std::vector<uint32_t> TopmostFirst(const std::vector<uint32_t>& bottomFirst) {
    return std::vector<uint32_t>(bottomFirst.rbegin(), bottomFirst.rend());
}

std::u16string Title(const Property& property, bool utf8) {
    if (property.format != 8 || !property.data) return {};
    std::string_view bytes(reinterpret_cast<const char*>(property.data),
                           std::min<size_t>(property.length, kMaxTitleBytes));
    // The length limit is applied first, so the search for a NUL stays inside the property's
    // bytes.
    if (const size_t nul = bytes.find('\0'); nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    std::u16string text;
    if (utf8) {
        text = Utf8ToUtf16(bytes);
    } else {
        text.reserve(bytes.size());
        // Latin-1 bytes equal their code points. Without the unsigned step a signed char 0xE9
        // would widen to 0xFFE9.
        for (char c : bytes)
            text.push_back(char16_t(static_cast<unsigned char>(c)));
    }
    return CutUtf16(text, kMaxTitleUnits);
}

bool IsIconic(const Property& wmState) {
    const std::vector<uint32_t> values = Cardinals(wmState, 1);
    return !values.empty() && values[0] == 3;
}

bool HasAtom(const Property& netWmState, uint32_t atom) {
    const std::vector<uint32_t> atoms = Cardinals(netWmState);
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

std::optional<FrameExtents> Extents(const Property& property) {
    const std::vector<uint32_t> v = Cardinals(property, 4);
    if (v.size() != 4) return std::nullopt;
    // Checked while still unsigned, so a huge value is refused before it could turn negative as an
    // int.
    for (uint32_t e : v)
        if (e > kMaxExtent) return std::nullopt;
    return FrameExtents{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
}

Rect FramedRect(int rootX, int rootY, int width, int height, const std::optional<FrameExtents>& e) {
    // Without extents the frame counts as 0 wide and the client's own rectangle results. With
    // rootX 100, width 300 and 4 on each side, the rectangle runs from 96 to 404.
    const FrameExtents f = e.value_or(FrameExtents{});
    return Rect{rootX - f.left, rootY - f.top, rootX + width + f.right, rootY + height + f.bottom};
}

bool DecodeImage(const uint8_t* data, size_t length, int width, int height, int depth,
                 int bitsPerPixel, int scanlinePad, bool lsbFirst, Surface& pixels) {
    if (!data || width <= 0 || height <= 0 || PictureSizeError(width, height)) return false;
    if (!lsbFirst || (depth != 24 && depth != 32) || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return false;
    if (scanlinePad != 8 && scanlinePad != 16 && scanlinePad != 32) return false;
    const uint64_t rowBits = uint64_t(width) * uint64_t(bitsPerPixel);
    // Rounds the row up to whole pad units, then to bytes: 3 pixels of 24 bits padded to 32 make
    // 72 bits, 3 units, 12 bytes.
    const uint64_t stride = (rowBits + scanlinePad - 1) / scanlinePad * (scanlinePad / 8);
    // Tested before the pixels are replaced, so a short reply leaves the caller's surface as it
    // was.
    if (stride * uint64_t(height) > length) return false;
    const int step = bitsPerPixel / 8;
    pixels = Surface(width, height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = data + stride * uint64_t(y);
        uint32_t* dst = pixels.Row(y);
        // Alpha is forced to 255; a fourth source byte is stepped over and never read.
        for (int x = 0; x < width; ++x, src += step)
            dst[x] = 0xFF000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
    }
    return true;
}

} // namespace X11
