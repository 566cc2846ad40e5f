/*
 * Checks colour reduction, from an octree built out of pixels up to whole pictures mapped to 256
 * colours. The octree tests feed colours in by row or singly, then read the averaged leaves back
 * as a table and compare it with values worked out beforehand. The palette tests hold a cell-based
 * lookup against a full search that serves as the reference. The picture tests join both halves:
 * the octree supplies the palette, and the nearest entry gives a pixel its index. Random input
 * comes from fixed seeds, so a failing run can be repeated.
 */
#include "image/Quantizer.h"

#include "image/ZuGrim.h"
#include "TestSupport.h"
#include "PixelFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

using Colour = std::tuple<int, int, int>; // red, green, blue

// Stores blue, green, red, the byte order of 24-bit rows, and adds no padding. Callers pass a
// matching row length, such as 12 bytes for four colours.
std::vector<uint8_t> rowOf(const std::vector<Colour>& colours) {
    std::vector<uint8_t> row;
    for (const auto& [r, g, b] : colours) {
        row.push_back(static_cast<uint8_t>(b));
        row.push_back(static_cast<uint8_t>(g));
        row.push_back(static_cast<uint8_t>(r));
    }
    return row;
}

std::vector<Colour> tableOf(const CQuantizer& q) {
    // The leaf count sizes the buffer; the minimum of one keeps data() pointing at real storage
    // even when the tree has no leaves.
    std::vector<RgbQuad> table(static_cast<size_t>(std::max(1, q.GetLeafCount())));
    const int n = q.GetColorTable(table.data());
    std::vector<Colour> out;
    for (int i = 0; i < n; ++i) out.emplace_back(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
    return out;
}

} // namespace

TEST(Quantizer, FewColoursComeOutExactlyAndTheRestOfTheTableIsLeftAlone) {
    const std::vector<uint8_t> row = rowOf({{10, 20, 30}, {200, 100, 50}, {10, 20, 30}, {0, 0, 255}});
    CQuantizer q(256, 8);
    ASSERT_EQ(q.ProcessRows(row.data(), 4, 1, 24, 12), 1);
    RgbQuad table[8];
    // The 0xAB filler shows which entries get written: three distinct colours fill entries 0 to 2,
    // so from entry 3 on it must still be there.
    std::fill(std::begin(table), std::end(table), RgbQuad{0xAB, 0xAB, 0xAB, 0xAB});
    ASSERT_EQ(q.GetColorTable(table), 3);
    std::set<Colour> got;
    for (int i = 0; i < 3; ++i) got.emplace(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
    EXPECT_EQ(got, (std::set<Colour>{{10, 20, 30}, {200, 100, 50}, {0, 0, 255}}));
    for (int i = 3; i < 8; ++i) EXPECT_EQ(table[i].rgbRed, 0xAB) << i;
    // Octree order: (0,0,255) goes down child 1 first, the others child 0 and 4.
    EXPECT_EQ(table[0].rgbBlue, 30);
    EXPECT_EQ(table[1].rgbBlue, 255);
    EXPECT_EQ(table[2].rgbBlue, 50);
}

TEST(Quantizer, OneColourTooManyMergesTheNewestDeepestBranch) {
    // (0, 0, b) for every b puts 128 branches at level 7, each with two leaves; the 257th
    // colour then merges the branch made last, that of blue 254 and 255.
    std::vector<Colour> colours;
    for (int b = 0; b < 256; ++b) colours.emplace_back(0, 0, b);
    colours.emplace_back(0, 1, 0);
    colours.emplace_back(0, 0, 255); // a second pixel of 255 weighs the merged average
    const std::vector<uint8_t> row = rowOf(colours);
    // (0, 1, 0) shares the level 7 branch of blue 0 and 1, so it adds a leaf but no newer branch.
    // That makes 257 leaves, and merging the pair 254 and 255 brings them back to 256.
    CQuantizer q(256, 8);
    ASSERT_EQ(q.ProcessRows(row.data(), static_cast<int>(colours.size()), 1, 24,
                            static_cast<int>(row.size())),
              1);
    EXPECT_EQ(q.GetLeafCount(), 256);
    const std::vector<Colour> table = tableOf(q);
    ASSERT_EQ(table.size(), 256u);
    std::set<Colour> expected;
    for (int b = 0; b < 254; ++b) expected.emplace(0, 0, b);
    expected.emplace(0, 1, 0);
    // The merged leaf holds three pixels, 764 / 3 = 254 after truncation. The loop above stops at
    // 253, so this average is the sole entry with blue 254.
    expected.emplace(0, 0, (254 + 255 + 255) / 3);
    EXPECT_EQ(std::set<Colour>(table.begin(), table.end()), expected);
}

TEST(Quantizer, PureRedGoesDownChildFourAtEveryLevel) {
    CQuantizer q(256, 8);
    q.AddColor(255, 0, 0);
    const CQuantizer::Node* node = q.Root();
    // Red 255 has all eight bits set and green and blue have none, so the child number is 4 at
    // each of eight inner levels. The leaf hangs below the last of them.
    for (int level = 0; level < 8; ++level) {
        ASSERT_NE(node, nullptr) << level;
        ASSERT_FALSE(node->leaf) << level;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(node->child[i] != nullptr, i == 4) << level << " " << i;
        node = node->child[4];
    }
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->leaf);
    EXPECT_EQ(node->pixelCount, 1u);
    EXPECT_EQ(node->redSum, 255u);
}

TEST(Quantizer, SeventeenMillionWhitePixelsStayWhite) {
    // One row read over and over (rows 0 bytes apart): 17,000 x 1,000 pixels.
    const std::vector<uint8_t> row(17000 * 3, 255);
    // Each channel adds up to 17,000,000 x 255 = 4,335,000,000, which is past the 32-bit limit of
    // 4,294,967,295. A sum that wrapped there would average 2 instead of 255.
    CQuantizer q(256, 8);
    ASSERT_EQ(q.ProcessRows(row.data(), 17000, 1000, 24, 0), 1);
    EXPECT_EQ(tableOf(q), (std::vector<Colour>{{255, 255, 255}}));
}

TEST(Quantizer, ColourBitsSetTheDepthOfTheLeaves) {
    struct Case {
        int bits;
        // 31 is 00011111 in binary, so it parts from 0 at the fourth bit. Three levels put both
        // colours in one leaf and eight keep them apart; 12 and -1 must also keep them apart,
        // while 0 leaves a single leaf.
        size_t entries; // for (0,0,0) and (0,0,31)
    } cases[] = {{3, 1}, {8, 2}, {12, 2}, {-1, 2}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        CQuantizer q(256, c.bits);
        q.AddColor(0, 0, 0);
        q.AddColor(0, 0, 31);
        const std::vector<Colour> table = tableOf(q);
        ASSERT_EQ(table.size(), c.entries);
        if (c.entries == 1) {
            // The shared leaf averages blue as (0 + 31) / 2 = 15, rounded down.
            EXPECT_EQ(table[0], (Colour{0, 0, 15}));
        }
    }
}

TEST(Quantizer, PackedIndexedRowsAreUnpackedThroughThePalette) {
    RgbQuad palette[16] = {};
    // The fields run blue, green, red. Entry 3 is red 252, green 3, blue 48; no two entries are
    // equal, so the resulting table tells which indices were read.
    for (int i = 0; i < 16; ++i) palette[i] = RgbQuad{uint8_t(i * 16), uint8_t(i), uint8_t(255 - i), 0};
    struct Case {
        int bits;
        std::vector<uint8_t> row;
        int width;
        std::set<int> indices;
    } cases[] = {
        {4, {0x12, 0x30, 0, 0}, 3, {1, 2, 3}},
        {1, {0xA0, 0, 0, 0}, 3, {0, 1}},
        // 8 bits: the padding after the third pixel is no pixel.
        {8, {5, 6, 7, 200}, 3, {5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        CQuantizer q(256, 8);
        ASSERT_EQ(q.ProcessRows(c.row.data(), c.width, 1, c.bits, 4, palette, 16), 1);
        std::set<Colour> expected;
        for (const int i : c.indices)
            expected.emplace(i < 16 ? palette[i].rgbRed : 0, i < 16 ? palette[i].rgbGreen : 0,
                             i < 16 ? palette[i].rgbBlue : 0);
        const std::vector<Colour> table = tableOf(q);
        EXPECT_EQ(std::set<Colour>(table.begin(), table.end()), expected);
    }
    // 16 bits per pixel is refused: the result is 0 and the tree stays without leaves.
    CQuantizer q(256, 8);
    const uint8_t row[8] = {};
    EXPECT_EQ(q.ProcessRows(row, 2, 1, 16, 8), 0);
    EXPECT_EQ(q.GetLeafCount(), 0);
}

TEST(Quantizer, ManyColoursNeverLeaveMoreLeavesThanAllowed) {
    std::mt19937 random(11);
    // A limit of 1 is the extreme case, where all colours end up averaged into one leaf.
    for (const int most : {1, 7, 256}) {
        SCOPED_TRACE(most);
        CQuantizer q(most, 8);
        for (int i = 0; i < 4000; ++i) {
            // Blue first: the order gcc drew them in when this run was first made.
            const auto blue = static_cast<uint8_t>(random() & 255);
            // Separate statements fix the order of the draws. As arguments of one call their order
            // would be unspecified, and the colours could differ between compilers.
            const auto green = static_cast<uint8_t>(random() & 255);
            const auto red = static_cast<uint8_t>(random() & 255);
            q.AddColor(red, green, blue);
            ASSERT_LE(q.GetLeafCount(), most);
        }
        // The leaf count kept while merging must agree with the number of entries the table really
        // yields.
        EXPECT_EQ(tableOf(q).size(), static_cast<size_t>(q.GetLeafCount()));
    }
}

// ---- Nearest palette entries

TEST(NearestPalette, TheCellMapEqualsTheFullSearch) {
    std::mt19937 random(5);
    struct Case {
        const char* name;
        int entries;
        // A spread of 12 allows just 1,728 colours for 256 entries, so equal distances are common.
        // A spread of 40 leaves bright colours far from all entries.
        int spread; // entries drawn from 0..spread-1 per channel
    } cases[] = {{"full random", 256, 256}, {"few", 3, 256}, {"one", 1, 256},
                 {"crowded with ties", 256, 12}, {"dark half", 128, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RgbQuad> palette(static_cast<size_t>(c.entries));
        for (RgbQuad& q : palette)
            q = RgbQuad{uint8_t(random() % c.spread), uint8_t(random() % c.spread), uint8_t(random() % c.spread), 0};
        NearestPaletteMap map(palette.data(), c.entries);
        ASSERT_TRUE(map.IsReady());
        int mismatches = 0;
        for (int i = 0; i < 4000; ++i) {
            const uint8_t r = random() & 255, g = random() & 255, b = random() & 255;
            // Indices are compared, not colours, so the map must also settle ties as the full
            // search does.
            mismatches += map.Lookup(r, g, b) != FindNearestPaletteIndex(palette.data(), c.entries, r, g, b);
        }
        // Every colour of two whole cells, one of them at the top corner.
        for (const int base : {0, 248})
            for (int r = base; r < base + 8; ++r)
                for (int g = base; g < base + 8; ++g)
                    for (int b = base; b < base + 8; ++b)
                        mismatches += map.Lookup(uint8_t(r), uint8_t(g), uint8_t(b)) !=
                                      FindNearestPaletteIndex(palette.data(), c.entries, uint8_t(r), uint8_t(g), uint8_t(b));
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(NearestPalette, EqualDistancesGoToTheLowestIndex) {
    // Red is the third field, so the reds are 10, 20, 20, 10. Red 15 is 5 away from all four and
    // takes index 0; red 20 matches entries 1 and 2 and takes 1.
    const RgbQuad palette[4] = {{0, 0, 10, 0}, {0, 0, 20, 0}, {0, 0, 20, 0}, {0, 0, 10, 0}};
    NearestPaletteMap map(palette, 4);
    EXPECT_EQ(map.Lookup(15, 0, 0), 0);
    EXPECT_EQ(map.Lookup(20, 0, 0), 1);
    EXPECT_EQ(FindNearestPaletteIndex(palette, 4, 15, 0, 0), 0);
    EXPECT_EQ(FindNearestPaletteIndex(palette, 4, 20, 0, 0), 1);
    // With no entries to search, the answer is still index 0.
    EXPECT_EQ(FindNearestPaletteIndex(palette, 0, 20, 0, 0), 0);
}

// ---- Reducing a picture for a GIF save

namespace {

// A smooth 24-bit picture with noise, far more colours than 256.
void paintPhoto(ZuGrim& image, unsigned seed) {
    std::mt19937 random(seed);
    for (int y = 0; y < image.GetHeight(); ++y) {
        uint8_t* p = image.m_pBits + static_cast<size_t>(y) * image.m_nRowBytes;
        for (int x = 0; x < image.GetWidth(); ++x, p += image.GetBpp() / 8) {
            // The cast wraps values past 255: at x = 100 blue is 300 to 308 and is stored as 44 to
            // 52.
            p[0] = static_cast<uint8_t>(x * 3 + random() % 9);
            p[1] = static_cast<uint8_t>(y * 2 + random() % 9);
            p[2] = static_cast<uint8_t>((x + y) + random() % 9);
        }
    }
}

} // namespace

TEST(ReduceTo256Colours, PixelsTakeTheNearestEntryOfTheOctreePalette) {
    for (const int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        ZuGrim source(123, 77, bits, kFormatJpeg);
        paintPhoto(source, 3);
        source.SetXDpi(300);
        source.m_nFrameDelay = 9;
        // The reference palette comes from a separate octree with the same limit and depth the
        // reduction must use; other settings would change the entries and their order.
        CQuantizer q(256, 8);
        ASSERT_EQ(q.ProcessImage(source), 1);
        // Zeroed because all 256 entries are compared below, including those past the last leaf
        // and the fourth byte of each.
        RgbQuad expected[256] = {};
        q.GetColorTable(expected);

        ZuGrim result(kFormatGif);
        ASSERT_TRUE(ReduceTo256Colours(source, result));
        ASSERT_EQ(result.GetBpp(), 8);
        ASSERT_EQ(result.m_head.biClrUsed, 256u);
        EXPECT_EQ(std::memcmp(result.GetPalette(), expected, sizeof expected), 0);
        EXPECT_EQ(result.m_nXDpi, 300);
        EXPECT_EQ(result.m_nFrameDelay, 9u);
        int mismatches = 0;
        for (int y = 0; y < 77; ++y)
            for (int x = 0; x < 123; ++x) {
                // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the casts cut
                // off the rest.
                const RgbValue c = source.GetPixelColor(x, y);
                mismatches += result.GetPixelIndex(x, y) !=
                              FindNearestPaletteIndex(expected, 256, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(ReduceTo256Colours, FewColoursSurviveExactlyInPlaceAndThroughAGifFile) {
    ZuGrim picture(40, 30, 24, kFormatBmp);
    // 10 x 6 x 3 steps make 180 colours. That is under 256, so no leaves merge and each pixel
    // finds its exact colour in the palette.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            PaintPixel(picture, x, y, MakeRgbValue(uint8_t(x / 4 * 25), uint8_t(y / 5 * 41), uint8_t(x % 3 * 7)));
    // The copy must be taken first, since the next call overwrites the picture it reads from.
    ZuGrim original(picture, true);
    ASSERT_TRUE(ReduceTo256Colours(picture, picture));
    ASSERT_EQ(picture.GetBpp(), 8);
    ScratchDir dir;
    const std::string path = dir.File("reduced.gif");
    // Widening char by char gives a correct UTF-16 name just for ASCII paths.
    const std::u16string name(path.begin(), path.end());
    ASSERT_TRUE(picture.Save(name, kFormatGif));
    ZuGrim back(name, kFormatGif);
    ASSERT_TRUE(back.HasPicture());
    int mismatches = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) mismatches += back.GetPixelColor(x, y) != original.GetPixelColor(x, y);
    EXPECT_EQ(mismatches, 0);
}

TEST(ReduceTo256Colours, IndexedSourcesAndFailures) {
    ZuGrim fourBit(9, 4, 4, kFormatPcx);
    for (int i = 0; i < 16; ++i) fourBit.SetPaletteRGB(uint8_t(i), uint8_t(i * 10), 0, uint8_t(255 - i));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) fourBit.SetPixelIndex(x, y, uint8_t((x + y) % 16));
    ZuGrim result(kFormatGif);
    // The octree orders its palette its own way, so indices may change; the loop below therefore
    // compares colours.
    ASSERT_TRUE(ReduceTo256Colours(fourBit, result));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(result.GetPixelColor(x, y), fourBit.GetPixelColor(x, y));

    // A source without a picture must fail, keep the earlier result in the destination and set the
    // destination's error text.
    ZuGrim empty(kFormatBmp);
    EXPECT_FALSE(ReduceTo256Colours(empty, result));
    EXPECT_TRUE(result.HasPicture());
    EXPECT_STRNE(result.GetLastError(), "");
}
