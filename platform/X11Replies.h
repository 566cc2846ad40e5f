#pragma once

#include "platform/Colour.h"
#include "platform/Surface.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Readers of the X server's replies that the screen capture asks for. The bytes come from
// another program's window properties and are checked before use: a reply's format and
// length decide, never a count inside it. The values are in the client's byte order, as
// the X library hands them over.
namespace X11 {

inline constexpr size_t kMaxListedWindows = 65536;
// A title is asked for at most this many bytes: 259 characters of up to four bytes.
inline constexpr uint32_t kMaxTitleBytes = 259 * 4;

// A property value as it came: its element format (8, 16 or 32 bits) and its bytes.
struct Property {
    uint8_t format = 0;
    const uint8_t* data = nullptr;
    size_t length = 0; // bytes
};

// The 32-bit elements of a property; empty for another format. At most limit of them.
std::vector<uint32_t> Cardinals(const Property& property, size_t limit = kMaxListedWindows);

// A list of windows (_NET_CLIENT_LIST_STACKING, a tree's children) topmost first: the
// server lists them bottom first.
std::vector<uint32_t> TopmostFirst(const std::vector<uint32_t>& bottomFirst);

// A window title: UTF-8 for _NET_WM_NAME, Latin-1 for WM_NAME; malformed bytes become
// U+FFFD, the text stops at a NUL and is cut at 259 UTF-16 units.
std::u16string Title(const Property& property, bool utf8);

// WM_STATE says Iconic (3).
bool IsIconic(const Property& wmState);
// _NET_WM_STATE holds atom.
bool HasAtom(const Property& netWmState, uint32_t atom);

// _NET_FRAME_EXTENTS: left, right, top, bottom; nothing unless four sane values.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};
std::optional<FrameExtents> Extents(const Property& property);

// The window's rectangle with its frame, from the client's place on the root window and
// its size.
Rect FramedRect(int rootX, int rootY, int width, int height, const std::optional<FrameExtents>& e);

// A ZPixmap image of width x height in little-endian pixels of 24 or 32 bits (depth 24 or
// 32), rows padded to scanlinePad bits; false for any other layout or too few bytes.
bool DecodeImage(const uint8_t* data, size_t length, int width, int height, int depth,
                 int bitsPerPixel, int scanlinePad, bool lsbFirst, Surface& pixels);

} // namespace X11
