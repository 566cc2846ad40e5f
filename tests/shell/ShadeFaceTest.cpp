#include "shell/ShadeFace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Shadow, face and highlight of a classic grey button.
const ShadeColours kGrey{MakeRgbValue(128, 128, 128), MakeRgbValue(192, 192, 192),
                         MakeRgbValue(255, 255, 255)};
constexpr ColorRef kLightGrey = MakeColorRef(200, 200, 200);

ShadeFaces Build(const ShadeParameters& parameters, int width, int height) {
    ShadeRandom random;
    ShadeFaces faces;
    BuildShadeFaces(parameters, width, height, 4, kGrey, random, faces);
    return faces;
}

// Every pixel of the row counted from the bottom lies within 1 of the index.
void ExpectRowNear(const ShadeDib& dib, int y, int index) {
    for (int x = 0; x < dib.width; ++x)
        EXPECT_LE(std::abs(int(dib.At(x, y)) - index), 1) << "x " << x << " y " << y;
}

TEST(ShadeFace, VerticalBumpRunsFromShadowToHighlight) {
    ShadeFaces faces = Build({4, 1, 1, 0, kLightGrey}, 24, 24);
    ASSERT_TRUE(faces.normal.IsValid());
    ExpectRowNear(faces.normal, 0, 4);
    ExpectRowNear(faces.normal, 23, 224);
    ExpectRowNear(faces.normal, 11, 128);
    ExpectRowNear(faces.normal, 12, 128);
    // Row 0 of the storage is the top of the button.
    EXPECT_LE(std::abs(int(faces.normal.Row(0)[0]) - 224), 1);
}

TEST(ShadeFace, PaletteIsTwoRampsThroughTheFace) {
    ShadeFaces faces = Build({0, 0, 0, 0, 0}, 8, 8);
    const auto& palette = faces.normal.palette;
    EXPECT_EQ(palette[0], MakeRgbValue(128, 128, 128));
    // 127 stops one step short of the face; 128 is one step above it.
    EXPECT_EQ(palette[127], MakeRgbValue(191, 191, 191));
    EXPECT_EQ(palette[128], MakeRgbValue(192, 192, 192));
    EXPECT_EQ(palette[255], MakeRgbValue(255, 255, 255));
    // Separate channels keep their own ramp.
    const ShadeColours tinted{MakeRgbValue(0, 0, 128), MakeRgbValue(0, 128, 0),
                              MakeRgbValue(255, 0, 0)};
    ShadeRandom random;
    ShadeFaces other;
    BuildShadeFaces({0, 0, 0, 0, 0}, 8, 8, 4, tinted, random, other);
    EXPECT_EQ(other.normal.palette[64], MakeRgbValue(0, 64, 64));
    EXPECT_EQ(other.normal.palette[255], MakeRgbValue(255, 0, 0));
    EXPECT_EQ(other.normal.palette[128], MakeRgbValue(1, 127, 0));
}

TEST(ShadeFace, HighlightAndColoringMixThePalettes) {
    ShadeFaces plain = Build({4, 1, 0, 0, kLightGrey}, 20, 20);
    EXPECT_EQ(plain.hover.palette, plain.normal.palette);
    EXPECT_EQ(plain.hover.pixels, plain.normal.pixels);
    EXPECT_EQ(plain.disabled.palette, plain.normal.palette);

    const ColorRef swatch = MakeColorRef(220, 30, 40);
    ShadeFaces coloured = Build({0, 0, 0, 100, swatch}, 20, 20);
    for (RgbValue entry : coloured.normal.palette)
        EXPECT_EQ(entry, MakeRgbValue(220, 30, 40));
    // The focus lines keep the button ramp.
    EXPECT_EQ(coloured.focusH.palette[0], MakeRgbValue(128, 128, 128));

    // Hover mixes towards the highlight; pressed is the hover face.
    ShadeFaces lit = Build({4, 8, 50, 0, 0}, 20, 20);
    EXPECT_EQ(lit.hover.palette[0], MakeRgbValue(191, 191, 191));
    EXPECT_EQ(lit.pressed.palette, lit.hover.palette);
    EXPECT_EQ(lit.pressed.pixels, lit.normal.pixels);
}

TEST(ShadeFace, BlendPaletteCapsThePercentAndTruncates) {
    ShadeDib dib;
    dib.SetPaletteEntry(3, 10, 20, 30);
    dib.SetPaletteEntry(256, 1, 1, 1); // outside: ignored
    dib.SetPaletteEntry(-1, 1, 1, 1);
    dib.BlendPalette(MakeColorRef(111, 0, 255), 33);
    EXPECT_EQ(dib.palette[3], MakeRgbValue(43, 13, 104));
    dib.BlendPalette(MakeColorRef(7, 8, 9), 250);
    EXPECT_EQ(dib.palette[3], MakeRgbValue(7, 8, 9));
}

TEST(ShadeFace, FocusLinesAlternateAndNeverVanish) {
    struct Case {
        int width, height, lineWidth, lineHeight;
    };
    for (const Case& c :
         {Case{24, 24, 15, 16}, Case{9, 9, 1, 1}, Case{2, 30, 1, 22}, Case{1, 1, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ShadeFaces faces = Build({4, 1, 1, 0, kLightGrey}, c.width, c.height);
        ASSERT_EQ(faces.focusH.width, c.lineWidth);
        ASSERT_EQ(faces.focusH.height, 1);
        ASSERT_EQ(faces.focusV.width, 1);
        ASSERT_EQ(faces.focusV.height, c.lineHeight);
        for (int i = 0; i < c.lineWidth; ++i)
            EXPECT_EQ(faces.focusH.Row(0)[i], i % 2 ? 255 : 0);
        for (int i = 0; i < c.lineHeight; ++i)
            EXPECT_EQ(faces.focusV.Row(i)[0], i % 2 ? 255 : 0);
    }
}

// Noise-free faces where the rule gives exact pixels.
TEST(ShadeFace, EveryTypeFollowsItsRule) {
    struct Probe {
        int x, y, value, tolerance = 0;
    };
    struct Case {
        const char* name;
        ShadeParameters parameters;
        int width, height;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"noise without grain is the face", {0, 0, 0, 0, 0}, 10, 10, {{0, 0, 128}, {9, 9, 128}}},
        {"types above 8 are noise", {12, 0, 0, 0, 0}, 10, 10, {{5, 5, 128}}},
        // d = 127: g + 127 (W - x) / W + 127 y / H.
        {"diagonal", {1, 0, 0, 0, 0}, 10, 10, {{0, 9, 241}, {9, 0, 12}, {5, 5, 126}}},
        {"vertical bump", {4, 0, 0, 0, 0}, 10, 16, {{3, 0, 3}, {3, 15, 213}, {0, 8, 128}}},
        // cx at x = 0 is 128: t = 128; with the row's -125 the sum wraps nothing.
        {"soft bump", {6, 0, 0, 0, 0}, 10, 10, {{0, 0, 131}, {0, 9, 255}, {9, 0, 0}}},
        // Clamped to 10..245 before the noise of +-10.
        {"soft bump clamps to the grain",
         {6, 10, 0, 0, 0},
         10,
         10,
         {{0, 9, 245, 10}, {9, 0, 10, 10}}},
        // s = 3, q = 25: the ends are widest in the middle rows and gone at the top and bottom.
        {"rounded ends",
         {7, 0, 0, 0, 0},
         20,
         10,
         {{0, 5, 255}, {1, 5, 213}, {19, 5, 42}, {10, 5, 128}, {10, 0, 3}, {0, 0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadeFaces faces = Build(c.parameters, c.width, c.height);
        ASSERT_TRUE(faces.normal.IsValid());
        for (const Probe& p : c.probes)
            EXPECT_LE(std::abs(int(faces.normal.At(p.x, p.y)) - p.value), p.tolerance)
                << "x " << p.x << " y " << p.y << " is " << int(faces.normal.At(p.x, p.y));
    }
}

TEST(ShadeFace, RoundedEndsNeedRoomAndOtherwiseAreLeftOut) {
    // One pixel high (q = 0) or narrower than 6 (s = 0): a plain bump, no division.
    for (auto [w, h] : {std::pair{24, 1}, std::pair{5, 20}, std::pair{1, 1}}) {
        ShadeFaces faces = Build({7, 1, 1, 0, kLightGrey}, w, h);
        ASSERT_TRUE(faces.normal.IsValid());
        EXPECT_EQ(faces.normal.width, w);
        // The bottom row's bump value, untouched by any end.
        ShadeFaces smooth = Build({7, 0, 0, 0, 0}, w, h);
        EXPECT_EQ(int(smooth.normal.At(0, 0)), 3) << w << " x " << h;
    }
}

TEST(ShadeFace, NoiseStaysInItsRangeAndLeavesTheSharedSequenceAlone) {
    Rand15::Reset();
    const int before = Rand15::Next();
    Rand15::Reset();
    ShadeFaces faces = Build({0, 20, 0, 0, 0}, 40, 40);
    EXPECT_EQ(Rand15::Next(), before);
    int low = 255, high = 0;
    for (uint8_t v : faces.normal.pixels) {
        low = std::min(low, int(v));
        high = std::max(high, int(v));
    }
    EXPECT_GE(low, 108);
    EXPECT_LE(high, 148);
    EXPECT_GT(high - low, 30);
    // The same generator state gives the same face.
    EXPECT_EQ(Build({0, 20, 0, 0, 0}, 40, 40).normal.pixels, faces.normal.pixels);
}

// Every parameter set the windows use, over odd sizes, builds whole faces (run under the
// sanitizers this is the bounds check).
TEST(ShadeFace, EveryParameterSetInUseBuildsAtAnySize) {
    const std::vector<ShadeParameters> sets = {
        {4, 1, 1, 0, kLightGrey},
        {0, 0, 0, 0, 0},
        {1, 0, 0, 0, 0},
        {1, 0, 0, 0, kLightGrey},
        {4, 8, 10, 50, MakeColorRef(180, 220, 180)},
        {4, 8, 10, 50, MakeColorRef(220, 220, 230)},
        {4, 1, 1, 0, MakeColorRef(150, 230, 150)},
        {4, 1, 8, 0, kLightGrey},
        {7, 1, 1, 0, kLightGrey},
        {0, 0, 0, 100, MakeColorRef(1, 2, 3)},
        {6, 8, 10, 0, 0},
        {6, 127, 100, 0, 0},
        {2, 3, 4, 5, 0},
        {200, 500, -5, 300, 0},
    };
    for (const ShadeParameters& p : sets) {
        for (auto [w, h] : {std::pair{1, 1}, std::pair{24, 1}, std::pair{1, 24}, std::pair{5, 3},
                            std::pair{97, 23}, std::pair{300, 2}}) {
            SCOPED_TRACE("type " + std::to_string(p.type) + " g " + std::to_string(p.granularity) +
                         " at " + std::to_string(w) + " x " + std::to_string(h));
            ShadeFaces faces = Build(p, w, h);
            ASSERT_TRUE(faces.normal.IsValid());
            EXPECT_EQ(faces.normal.pixels.size(), size_t(w) * size_t(h));
            EXPECT_EQ(faces.pressed.pixels, faces.normal.pixels);
            EXPECT_EQ(faces.disabled.pixels, faces.normal.pixels);
        }
    }
}

TEST(ShadeFace, AnEmptySizeGivesEmptyFaces) {
    ShadeFaces faces = Build({4, 1, 1, 0, kLightGrey}, 0, 12);
    EXPECT_FALSE(faces.normal.IsValid());
    EXPECT_FALSE(faces.hover.IsValid());
    EXPECT_TRUE(faces.focusH.IsValid());
}

} // namespace
