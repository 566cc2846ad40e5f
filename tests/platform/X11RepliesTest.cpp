/*
 * Feeds hand-made X11 property and image bytes to the decoders, so no X server is needed. Two
 * helpers wrap values or text as an X11::Property, and the tests look at what comes out for
 * well-formed, short, oversized and wrongly formatted replies. The last test gives CaptureArea a
 * fake window source with fixed rectangles to check the clipping against the screen.
 */
#include "platform/X11Replies.h"
#include "platform/WindowSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The property points into a static store that the next call overwrites, so use one result before
// asking for another. The length is in bytes, four to a value.
X11::Property cardinals(const std::vector<uint32_t>& values) {
    static std::vector<uint32_t> store;
    store = values;
    return X11::Property{32, reinterpret_cast<const uint8_t*>(store.data()), store.size() * 4};
}

// Borrows the bytes of text without a copy, so the string must outlive the property. A temporary
// passed within one expression lasts long enough.
X11::Property bytes(const std::string& text, uint8_t format = 8) {
    return X11::Property{format, reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(X11Replies, CardinalsKeepToTheFormatAndTheLimit) {
    EXPECT_EQ(X11::Cardinals(cardinals({1, 2, 3})), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(X11::Cardinals(cardinals({1, 2, 3}), 2), (std::vector<uint32_t>{1, 2}));
    const std::string odd = "abcdefg"; // one whole element and three stray bytes
    EXPECT_EQ(X11::Cardinals(bytes(odd, 32)).size(), 1u);
    EXPECT_TRUE(X11::Cardinals(bytes(odd, 8)).empty());
    EXPECT_TRUE(X11::Cardinals(X11::Property{}).empty());
    // 70000 entries go in, and the default limit stops the list at kMaxListedWindows.
    std::vector<uint32_t> many(70000, 7);
    EXPECT_EQ(X11::Cardinals(cardinals(many)).size(), X11::kMaxListedWindows);
    EXPECT_EQ(X11::TopmostFirst({1, 2, 3}), (std::vector<uint32_t>{3, 2, 1}));
}

TEST(X11Replies, TitlesAreDecodedCheckedAndCut) {
    struct Case {
        std::string raw;
        bool utf8;
        std::u16string expected;
    };
    const Case cases[] = {
        {"Editor", true, u"Editor"},
        {"\xED\x8E\xB8\xEC\xA7\x91", true, u"편집"},
        {"bad \xFF end", true, u"bad \uFFFD end"},
        {"caf\xE9", false, u"café"}, // WM_NAME is Latin-1
        {std::string("cut\0here", 8), true, u"cut"},
        {"", true, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(X11::Title(bytes(c.raw), c.utf8), c.expected) << c.raw;
    EXPECT_EQ(X11::Title(bytes(std::string(400, 'x')), true).size(), kMaxTitleUnits);
    // Emoji are pairs in UTF-16: 130 of them are 260 units, cut before the last pair.
    std::string emoji;
    for (int i = 0; i < 130; ++i)
        emoji += "\xF0\x9F\x98\x80";
    const std::u16string cut = X11::Title(bytes(emoji), true);
    EXPECT_EQ(cut.size(), 258u);
    EXPECT_TRUE(X11::Title(bytes("x", 32), true).empty());
}

TEST(X11Replies, StatesAndExtentsAreReadWhenWellFormed) {
    EXPECT_TRUE(X11::IsIconic(cardinals({3, 0})));
    EXPECT_FALSE(X11::IsIconic(cardinals({1, 0})));
    EXPECT_FALSE(X11::IsIconic(X11::Property{}));
    EXPECT_TRUE(X11::HasAtom(cardinals({10, 42, 11}), 42));
    EXPECT_FALSE(X11::HasAtom(cardinals({10, 11}), 42));

    const auto extents = X11::Extents(cardinals({4, 5, 20, 6}));
    ASSERT_TRUE(extents);
    // The extents come as left, right, top, bottom. The left edge is 100 - 4 = 96, the top 50 - 20
    // = 30, the right 100 + 200 + 5 = 305 and the bottom 50 + 100 + 6 = 156.
    EXPECT_EQ(X11::FramedRect(100, 50, 200, 100, extents), (Rect{96, 30, 305, 156}));
    EXPECT_FALSE(X11::Extents(cardinals({4, 5, 20})));
    // 0x80000000 does not fit a signed 32-bit integer, so the whole set is refused.
    EXPECT_FALSE(X11::Extents(cardinals({4, 5, 0x80000000u, 6})));
    EXPECT_EQ(X11::FramedRect(1, 2, 3, 4, std::nullopt), (Rect{1, 2, 4, 6}));
}

TEST(X11Replies, ImagesOfTheCommonLayoutsDecodeToOpaquePixels) {
    // Two pixels of 32 bits: blue, green, red, unused.
    const uint8_t wide[] = {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x99};
    Surface pixels;
    ASSERT_TRUE(X11::DecodeImage(wide, sizeof wide, 2, 1, 24, 32, 32, true, pixels));
    // The bytes 10 20 30 read as blue, green, red give 0x302010. The fourth byte gives way to an
    // alpha of FF, even where it holds 0x99 as in the next pixel.
    EXPECT_EQ(pixels.Row(0)[0], 0xFF302010u);
    EXPECT_EQ(pixels.Row(0)[1], 0xFF605040u);
    // 24 bits a pixel, rows padded to 32 bits: 2 pixels are 6 bytes and 2 of padding.
    const uint8_t packed[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    ASSERT_TRUE(X11::DecodeImage(packed, sizeof packed, 2, 2, 24, 24, 32, true, pixels));
    // Row 1 starts at byte 8, after 6 pixel bytes and 2 of padding, so its first pixel is 7, 8, 9.
    EXPECT_EQ(pixels.Row(1)[0], 0xFF090807u);
    EXPECT_EQ(pixels.Row(1)[1], 0xFF0C0B0Au);
    // 15 bytes for two rows of 8 are refused, although the missing byte is mere padding.
    EXPECT_FALSE(X11::DecodeImage(packed, sizeof packed - 1, 2, 2, 24, 24, 32, true, pixels))
        << "short";
    EXPECT_FALSE(X11::DecodeImage(wide, sizeof wide, 2, 1, 16, 16, 32, true, pixels));
    EXPECT_FALSE(X11::DecodeImage(wide, sizeof wide, 2, 1, 24, 32, 32, false, pixels));
    EXPECT_FALSE(X11::DecodeImage(wide, sizeof wide, 40000, 1, 24, 32, 32, true, pixels));
}

TEST(WindowSourceRules, CaptureAreaIsThePartOnScreen) {
    class Source : public WindowSource {
    public:
        std::vector<TopLevelWindow> ListWindows() override { return {}; }
        std::optional<Rect> WindowRect(WindowId id) override {
            if (id == 1) return Rect{-50, 10, 150, 90};
            if (id == 2) return Rect{700, 10, 800, 90};
            if (id == 3) return Rect{600, 500, 700, 700};
            return std::nullopt;
        }
        Rect ScreenRect() override { return Rect{0, 0, 640, 480}; }
        void Raise(WindowId) override {}
        bool Grab(const Rect&, Surface&) override { return false; }
    } source;
    EXPECT_EQ(CaptureArea(source, kDesktopWindow), (Rect{0, 0, 640, 480}));
    // Window 1 starts 50 pixels left of the screen, so its left edge moves to 0. Window 2 starts
    // at 700, past the width of 640, which leaves nothing to capture.
    EXPECT_EQ(CaptureArea(source, 1), (Rect{0, 10, 150, 90}));
    EXPECT_FALSE(CaptureArea(source, 2));
    EXPECT_FALSE(CaptureArea(source, 3)) << "below the screen";
    EXPECT_FALSE(CaptureArea(source, 9)) << "gone";
}

} // namespace
