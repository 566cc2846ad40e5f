/*
 * Tests turning, flipping and inverting, for layers and for whole pictures. Most layer tests run
 * the engine's fast routine and a slow per-pixel reference from the same random start, then
 * compare the work buffers byte for byte. The references read the layer and write the work
 * buffers, so a source pixel is not overwritten before it is read. A repeated seed gives identical
 * documents, which is why paired targets share a seed and the counter moves on after the second.
 * Targets of a turn must first be sized with CalcRotation. Other tests check literal values, so
 * that agreement between two routines is not the sole evidence.
 */
#include "image/EffectPixels.h"
#include "image/RowPool.h"
#include "image/ZuGrim.h"
#include "tests/image/EffectFixture.h"
#include "PixelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A one-layer document at any canvas depth with random colours, palette, alpha and
// selection, its work buffers loaded from the layer.
std::unique_ptr<EffectFixture> randomDocument(int w, int h, int bits, unsigned seed) {
    // Indexed depths get a full palette, 2, 16 or 256 entries for 1, 4 or 8 bits; 24 bits gets
    // none and the palette loop below does not run.
    const int entries = bits == 24 ? 0 : 1 << bits;
    auto doc = std::make_unique<EffectFixture>(w, h, 0, 255, bits, entries);
    // A braced list is evaluated from left to right, so the three draws for an entry fall in a
    // fixed order and a seed gives the same palette with any compiler.
    std::mt19937 rng(seed);
    for (int i = 0; i < entries; ++i)
        doc->state->palette[i] = RgbQuad{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
    doc->Randomise(seed);
    return doc;
}

// The straightforward forms: every pixel read through the accessors and written as a
// size-1 dab without selection limit, then its alpha selection-limited.
void paintPlain(ZuGrim& engine, ImageState& target, int x, int y, RgbValue colour, uint8_t alpha,
                bool setAlpha = true) {
    // The mask drops the top byte and leaves the three colour bytes. Colour goes first and alpha
    // second, so the alpha left behind is the one set explicitly and not the one of the dab.
    EffectPixels(engine, target, 0).Paint(x, y, colour & 0xFFFFFF, false);
    if (setAlpha) ZuGrim::SetWorkAlpha(target, 0, x, y, alpha, true);
}

void plainFlip(ZuGrim& engine, ImageState& s, bool horizontal) {
    const LayerRecord& r = s.layers[0];
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            // Mirrors around the middle: in a layer 7 wide, x = 0 reads column 6 and x = 3 reads
            // itself.
            const int sx = horizontal ? r.width - 1 - x : x;
            const int sy = horizontal ? y : r.height - 1 - y;
            paintPlain(engine, s, x, y, engine.GetLayerPixelColor(s, 0, sx, sy), ZuGrim::GetLayerAlpha(s, 0, sx, sy));
        }
}

// Works backwards from the target: each position in the turned box is rotated back to find the
// source pixel it shows, so the target has no holes. The target must have the size CalcRotation
// gives for this angle.
void plainRotate(ZuGrim& engine, const ImageState& source, ImageState& target, float degrees) {
    Point box[4];
    int bw = 0, bh = 0;
    ZuGrim::CalcRotation(true, source.layers[0].width, source.layers[0].height, degrees, box, bw, bh);
    // Degrees to radians, with 2 * acos(0) as pi. The sign is reversed because the formulas below
    // lead from target to source.
    const double a = -double(degrees) * (2.0 * std::acos(0.0)) / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    for (int y = box[0].y; y <= box[3].y; ++y)
        for (int x = box[0].x; x <= box[3].x; ++x) {
            // Adding 0.5 before floor rounds to the nearest pixel, for negative values too, where
            // a plain cast would cut towards zero. For a 4 x 2 layer at 90 degrees, c is about 0
            // and s is -1, so box position (0, -3) reads source pixel (3, 0). At free angles some
            // positions fall outside the source, and the accessors decide what those give.
            const int sx = static_cast<int>(std::floor(x * c + y * s + 0.5));
            const int sy = static_cast<int>(std::floor(y * c - x * s + 0.5));
            // The box can start at negative coordinates, so its first corner is subtracted to make
            // the target start at (0, 0).
            paintPlain(engine, target, x - box[0].x, y - box[0].y, engine.GetLayerPixelColor(source, 0, sx, sy),
                       ZuGrim::GetLayerAlpha(source, 0, sx, sy));
        }
}

void expectSameWork(const ImageState& a, const ImageState& b) {
    // The sizes are asserted first, since memcmp with the size of one buffer would run past the
    // end of a smaller one. A failed ASSERT leaves this helper but not the calling test.
    ASSERT_EQ(a.workSize, b.workSize);
    ASSERT_EQ(a.workAlphaBytes, b.workAlphaBytes);
    EXPECT_EQ(std::memcmp(a.workColour.get(), b.workColour.get(), size_t(a.workSize)), 0);
    EXPECT_EQ(std::memcmp(a.workAlpha.get(), b.workAlpha.get(), size_t(a.workAlphaBytes)), 0);
    // The layer's flag counts as part of the result, so both routines must leave it the same.
    EXPECT_EQ(a.layers[0].hasPicture, b.layers[0].hasPicture);
}

// A 24-bit picture of the layer's colours and an 8-bit one of its alphas.
void layerPictures(const EffectFixture& doc, ZuGrim& colours, ZuGrim& alphas) {
    ASSERT_TRUE(colours.Create(doc.width, doc.height, 24, kFormatBmp));
    ASSERT_TRUE(alphas.Create(doc.width, doc.height, 8, kFormatBmp));
    // Alphas are stored as palette indices, so the picture turns can move them like pixels and
    // GetPixelIndex reads them back unchanged.
    alphas.SetGreyRamp();
    for (int y = 0; y < doc.height; ++y)
        for (int x = 0; x < doc.width; ++x) {
            PaintPixel(colours, x, y, doc.engine.GetLayerPixelColor(*doc.state, 0, x, y));
            alphas.SetPixelIndex(x, y, ZuGrim::GetLayerAlpha(*doc.state, 0, x, y));
        }
}

} // namespace

TEST(Rotation, SizesTruncateTheTurnedCorners) {
    struct Case {
        float degrees;
        int width, height;
    };
    // At 45 degrees the far corner pixel (99, 49) lands at 148 * 0.7071 = 104.65, which is cut to
    // 104; columns 0 to 104 make 105. Rounding would give 106.
    const Case cases[] = {{90, 50, 100}, {0, 100, 50}, {45, 105, 105}, {180, 100, 50}, {-90, 50, 100}, {360, 100, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        int w = 0, h = 0;
        Point corners[4];
        ZuGrim::CalcRotation(true, 100, 50, c.degrees, corners, w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(Rotation, CornersWithAndWithoutTheOrigin) {
    Point corners[4];
    int w = 0, h = 0;
    // With true the corners are those of the upright box around the turned layer, row by row,
    // relative to the source's origin. Source pixel (3, 0) turns to (0, -3), hence the negative
    // rows. Plain loops such as plainRotate rely on the first corner being the smallest and the
    // last the largest.
    ZuGrim::CalcRotation(true, 4, 2, 90, corners, w, h);
    EXPECT_EQ(corners[0], (Point{0, -3}));
    EXPECT_EQ(corners[1], (Point{1, -3}));
    EXPECT_EQ(corners[2], (Point{0, 0}));
    EXPECT_EQ(corners[3], (Point{1, 0}));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 4);
    // With false the corners follow the source's own corners (0, 0), (3, 0), (3, 1), (0, 1) around
    // the layer, moved so that the smallest coordinate is 0. The first one turns to (0, 0) and
    // moves down by 3 to (0, 3).
    ZuGrim::CalcRotation(false, 4, 2, 90, corners, w, h);
    EXPECT_EQ(corners[0], (Point{0, 3}));
    EXPECT_EQ(corners[1], (Point{0, 0}));
    EXPECT_EQ(corners[2], (Point{1, 0}));
    EXPECT_EQ(corners[3], (Point{1, 3}));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 4);
}

TEST(RotateLayer, ByZeroDegreesKeepsEveryPixel) {
    EffectFixture source(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            source.Set(x, y, MakeRgbValue(uint8_t(10 * x), uint8_t(10 * y), uint8_t(x + 5 * y)));
            // The alphas run from 1 to 15, all different and none zero, so a swapped or skipped
            // pixel shows up.
            source.SetAlpha(x, y, uint8_t(1 + x + 5 * y));
        }
    EffectFixture target(5, 3, 0, 0);
    ASSERT_TRUE(target.engine.RotateLayer(*source.state, *target.state, 0, 0.0f));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(target.Work(x, y), source.engine.GetLayerPixelColor(*source.state, 0, x, y) & 0xFFFFFF);
            EXPECT_EQ(target.WorkAlpha(x, y), 1 + x + 5 * y);
        }
}

TEST(RotateLayer, QuarterTurnsEqualThePictureTurns) {
    auto source = randomDocument(5, 3, 24, 7);
    // Replaces the random selection of the 5 x 3 = 15 pixels with ones, so no pixel differs from
    // another by its selection.
    std::fill(source->state->selectionMask.get(), source->state->selectionMask.get() + 15, uint8_t(1));
    ZuGrim colours(kFormatBmp), alphas(kFormatBmp);
    layerPictures(*source, colours, alphas);
    for (const float degrees : {90.0f, 180.0f, -90.0f, 270.0f}) {
        SCOPED_TRACE(degrees);
        // The turns change a picture in place, so each angle starts from fresh copies.
        ZuGrim turnedColours(colours, true), turnedAlphas(alphas, true);
        if (degrees == 90.0f) {
            ASSERT_TRUE(turnedColours.Rotate90Right());
            ASSERT_TRUE(turnedAlphas.Rotate90Right());
        } else if (degrees == 180.0f) {
            // There is no half turn to call here, so two right turns stand in for 180 degrees.
            for (ZuGrim* p : {&turnedColours, &turnedAlphas}) {
                ASSERT_TRUE(p->Rotate90Right());
                ASSERT_TRUE(p->Rotate90Right());
            }
        } else {
            // -90 and 270 degrees both arrive here, as they are the same left turn.
            ASSERT_TRUE(turnedColours.Rotate90Left());
            ASSERT_TRUE(turnedAlphas.Rotate90Left());
        }
        // Read after the turn: quarter turns make the picture 3 x 5, the half turn leaves it 5 x
        // 3.
        const int w = turnedColours.GetWidth(), h = turnedColours.GetHeight();
        EffectFixture target(w, h, 0, 0);
        ASSERT_TRUE(target.engine.RotateLayer(*source->state, *target.state, 0, degrees));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(target.Work(x, y), turnedColours.GetPixelColor(x, y) & 0xFFFFFF) << x << "," << y;
                EXPECT_EQ(target.WorkAlpha(x, y), turnedAlphas.GetPixelIndex(x, y)) << x << "," << y;
            }
    }
}

TEST(RowWalking, EqualsThePlainFormOnRandomLayers) {
    // Moves on after each pair of documents, so no two combinations work on the same pixels while
    // both members of a pair do.
    unsigned seed = 40;
    for (const int bits : {24, 8, 4, 1}) {
        SCOPED_TRACE(bits);
        for (const bool horizontal : {true, false}) {
            auto fast = randomDocument(61, 47, bits, seed);
            auto plain = randomDocument(61, 47, bits, seed++);
            // Both engines need the same background colour, because each flips its own document
            // here. In the turns below the source's engine serves both sides, so setting it once
            // is enough.
            fast->engine.m_rgbBkColour = plain->engine.m_rgbBkColour = 0x123456;
            ASSERT_TRUE(horizontal ? fast->engine.FlipLayerHorizontal(*fast->state, 0)
                                   : fast->engine.FlipLayerVertical(*fast->state, 0));
            plainFlip(plain->engine, *plain->state, horizontal);
            expectSameWork(*fast->state, *plain->state);
        }
        for (const float degrees : {0.0f, 30.0f, 90.0f, -90.0f, 180.0f, 45.5f, 271.0f}) {
            SCOPED_TRACE(degrees);
            auto source = randomDocument(61, 47, bits, seed++);
            int w = 0, h = 0;
            Point corners[4];
            // Gives the size both targets must have; a target sized like the source would not fit
            // the turned box.
            ZuGrim::CalcRotation(true, 61, 47, degrees, corners, w, h);
            auto fast = randomDocument(w, h, bits, seed);
            auto plain = randomDocument(w, h, bits, seed++);
            // The targets come from another seed than the source and so have another palette.
            // Copying the source's makes an index mean the same colour on both sides. Without
            // palette entries the loop does nothing.
            for (int i = 0; i < source->state->paletteEntries; ++i)
                fast->state->palette[i] = plain->state->palette[i] = source->state->palette[i];
            source->engine.m_rgbBkColour = 0xA0B0C0;
            ASSERT_TRUE(source->engine.RotateLayer(*source->state, *fast->state, 0, degrees));
            plainRotate(source->engine, *source->state, *plain->state, degrees);
            expectSameWork(*fast->state, *plain->state);
        }
    }
}

// The quarter turns fill the target in tiles of rows and columns; sizes around and across
// the tile edges, single rows and columns, and text layers (read through the accessors)
// must come out as the per-pixel form gives them.
TEST(RowWalking, QuarterTurnsEqualThePlainFormAcrossTileEdges) {
    struct Case {
        int width, height;
        uint8_t kind;
    };
    // Single pixels, rows and columns come first, then sizes in which both directions end at odd
    // places. The text and balloon kinds repeat the check on layers that are not raster.
    const Case cases[] = {{1, 1, kLayerRaster},   {1, 70, kLayerRaster},   {70, 1, kLayerRaster},
                          {64, 32, kLayerRaster}, {130, 67, kLayerRaster}, {33, 129, kLayerRaster},
                          {45, 71, kLayerText},   {66, 3, kLayerBalloon}};
    unsigned seed = 900;
    for (const Case& c : cases)
        for (const float degrees : {0.0f, 90.0f, -90.0f, 180.0f, 270.0f, -180.0f}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " kind "
                                            << int(c.kind) << ", " << degrees);
            EffectFixture source(c.width, c.height, 0, 255, 24, 0, c.kind);
            source.Randomise(seed++);
            source.engine.m_rgbBkColour = 0x314159;
            int w = 0, h = 0;
            Point corners[4];
            ZuGrim::CalcRotation(true, c.width, c.height, degrees, corners, w, h);
            EffectFixture fast(w, h, 0, 0, 24, 0, c.kind), plain(w, h, 0, 0, 24, 0, c.kind);
            // The targets start with equal random content instead of blanks, so a pixel that one
            // routine writes and the other leaves alone shows as a difference.
            fast.Randomise(seed);
            plain.Randomise(seed++);
            ASSERT_TRUE(source.engine.RotateLayer(*source.state, *fast.state, 0, degrees));
            plainRotate(source.engine, *source.state, *plain.state, degrees);
            expectSameWork(*fast.state, *plain.state);
        }
}

// Bands of target rows on the shared pool: any thread count writes the bytes and marks
// the layer as one thread does, for free angles and quarter turns, on 24 and 8 bits.
TEST(RotateLayer, BandsOnAnyThreadCountEqualOneThread) {
    unsigned seed = 1200;
    for (const int bits : {24, 8})
        for (const float degrees : {30.0f, -90.0f, 90.0f, 181.5f}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << degrees);
            auto source = randomDocument(97, 203, bits, seed++);
            source->engine.m_rgbBkColour = 0x0A0B0C;
            int w = 0, h = 0;
            Point corners[4];
            ZuGrim::CalcRotation(true, 97, 203, degrees, corners, w, h);
            // Keeps the target of each thread count, with the single-threaded one first as the
            // reference.
            std::vector<std::unique_ptr<EffectFixture>> results;
            for (int threads : {1, 2, 8}) {
                // Holds for one pass of the loop and ends with the scope, so the next count starts
                // afresh.
                const RowPool::ThreadCountForScope pool(threads);
                // The seed stays fixed over the three thread counts and moves on after the loop;
                // otherwise the targets would differ before the turn.
                auto target = randomDocument(w, h, bits, seed);
                for (int i = 0; i < source->state->paletteEntries; ++i)
                    target->state->palette[i] = source->state->palette[i];
                // Cleared first, so the 1 expected below can only come from the turn itself,
                // however its rows were shared out.
                target->Layer().hasPicture = 0;
                ASSERT_TRUE(source->engine.RotateLayer(*source->state, *target->state, 0, degrees));
                EXPECT_EQ(target->Layer().hasPicture, 1);
                results.push_back(std::move(target));
            }
            ++seed;
            for (size_t k = 1; k < results.size(); ++k)
                expectSameWork(*results[k]->state, *results[0]->state);
        }
}

// A free turn works out its source coordinates a run of columns at a time, two at once
// where the processor allows: widths around and across the runs, odd counts, single rows
// and columns, on every thread count, must come out as the per-pixel form gives them.
TEST(RowWalking, FreeTurnsEqualThePlainFormAcrossColumnRuns) {
    struct Case {
        int width, height, bits;
    };
    // These are source sizes; the columns walked are those of the turned box. 64 x 31 at 30
    // degrees reaches 63 * 0.866 + 30 * 0.5 = 69.56, cut to 69, so its target is 70 columns wide.
    // The one 8-bit case covers a layer with a palette.
    const Case cases[] = {{1, 1, 24},  {5, 200, 24}, {63, 9, 24},  {64, 31, 24},
                          {65, 17, 24}, {129, 40, 24}, {200, 3, 24}, {77, 66, 8}};
    unsigned seed = 5300;
    for (const Case& c : cases)
        for (const float degrees : {30.0f, -45.5f, 137.0f, 200.25f, 359.0f})
            for (const int threads : {1, 8}) {
                SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at "
                                                << c.bits << " bits, " << degrees << ", "
                                                << threads << " threads");
                // Covers the reference as well, but plainRotate walks its pixels in a simple loop;
                // what varies is how RotateLayer runs.
                const RowPool::ThreadCountForScope pool(threads);
                auto source = randomDocument(c.width, c.height, c.bits, seed++);
                source->engine.m_rgbBkColour = 0x272829;
                int w = 0, h = 0;
                Point corners[4];
                ZuGrim::CalcRotation(true, c.width, c.height, degrees, corners, w, h);
                auto fast = randomDocument(w, h, c.bits, seed);
                auto plain = randomDocument(w, h, c.bits, seed++);
                for (int i = 0; i < source->state->paletteEntries; ++i)
                    fast->state->palette[i] = plain->state->palette[i] =
                        source->state->palette[i];
                ASSERT_TRUE(source->engine.RotateLayer(*source->state, *fast->state, 0, degrees));
                plainRotate(source->engine, *source->state, *plain->state, degrees);
                expectSameWork(*fast->state, *plain->state);
            }
}

TEST(RowWalking, TextLayersTakeTheDabsCoverage) {
    EffectFixture fast(7, 5, 0, 0, 24, 0, kLayerText);
    EffectFixture plain(7, 5, 0, 0, 24, 0, kLayerText);
    // Gives each column its own alpha, at most 6 * 30 + 4 = 184, which fits in a byte.
    for (EffectFixture* f : {&fast, &plain})
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) f->SetAlpha(x, y, uint8_t(x * 30 + y));
    ASSERT_TRUE(fast.engine.FlipLayerHorizontal(*fast.state, 0));
    plainFlip(plain.engine, *plain.state, true);
    expectSameWork(*fast.state, *plain.state);
    // A fixed value next to the comparison, in case both routines agreed on a wrong one: after the
    // flip column 0 shows column 6, so row 2 gives 182.
    EXPECT_EQ(fast.WorkAlpha(0, 2), 6 * 30 + 2);
}

TEST(PictureTurns, LeftThenRightRestoresSmallIndexedPictures) {
    for (const int bpp : {1, 4, 8, 24})
        for (const int width : {1, 7, 9}) {
            SCOPED_TRACE(testing::Message() << bpp << " bits, width " << width);
            ZuGrim picture(width, 3, bpp, kFormatTiff);
            std::mt19937 rng(unsigned(bpp * 100 + width));
            // Also the upper limit for the random indices below; a 24-bit picture has no palette
            // and takes random colours instead.
            const int entries = bpp <= 8 ? 1 << bpp : 0;
            for (int i = 0; i < entries; ++i) {
                // Blue first: the order gcc drew them in when these pictures were first made.
                const uint8_t blue = uint8_t(rng());
                // One statement per draw, because the order in which the arguments of a call are
                // evaluated is up to the compiler and would change the palette.
                const uint8_t green = uint8_t(rng());
                const uint8_t red = uint8_t(rng());
                picture.SetPaletteRGB(uint8_t(i), red, green, blue);
            }
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x) {
                    if (bpp <= 8) picture.SetPixelIndex(x, y, uint8_t(rng() % entries));
                    else PaintPixel(picture, x, y, rng() & 0xFFFFFF);
                }
            const ZuGrim original(picture, true);
            ASSERT_TRUE(picture.Rotate90Left());
            // The turned picture must keep the count of used palette entries. It is checked after
            // both turns, since a loss in the first could be hidden by the second.
            EXPECT_EQ(int(picture.m_head.biClrUsed), entries);
            ASSERT_TRUE(picture.Rotate90Right());
            EXPECT_EQ(int(picture.m_head.biClrUsed), entries);
            // Guards the memcmp below, which takes its length from the original. The whole block
            // is compared, so the rest of the bitmap has to match along with the visible pixels.
            ASSERT_EQ(picture.GetBlockSize(), original.GetBlockSize());
            EXPECT_EQ(std::memcmp(picture.GetDib(), original.GetDib(), size_t(original.GetBlockSize())), 0);
        }
}

TEST(PictureFlips, MirrorRowsAndLeaveThePaddingAlone) {
    struct Case {
        int bpp, width;
    };
    // The widths leave rows that do not end on a 32-bit boundary: 13, 20 and 72 bits are used, so
    // each depth has padding to check.
    for (const Case c : {Case{1, 13}, Case{4, 5}, Case{24, 3}}) {
        SCOPED_TRACE(c.bpp);
        ZuGrim picture(c.width, 2, c.bpp, kFormatBmp);
        std::mt19937 rng(unsigned(c.bpp));
        // Fills the whole buffer, padding included. With zeros there, a flip that moved or cleared
        // padding bits could go unnoticed.
        for (uint32_t i = 0; i < picture.m_head.biSizeImage; ++i) picture.m_pBits[i] = uint8_t(rng());
        const ZuGrim original(picture, true);
        ASSERT_TRUE(picture.FlipHorizontal());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < c.width; ++x) {
                // 24-bit pixels hold colours and not indices, so they need the other accessor.
                if (c.bpp == 24)
                    EXPECT_EQ(picture.GetPixelColor(x, y), original.GetPixelColor(c.width - 1 - x, y));
                else
                    EXPECT_EQ(picture.GetPixelIndex(x, y), original.GetPixelIndex(c.width - 1 - x, y));
            }
        // The bits after the last pixel of each row.
        const int usedBits = c.width * c.bpp;
        // The highest bit of a byte is the leftmost pixel. With 13 pixels of 1 bit the first spare
        // bit is 13, found in byte 1 under the mask 0x80 >> 5 = 0x04. The spare bits are compared
        // in place, not mirrored.
        for (int y = 0; y < 2; ++y)
            for (int bit = usedBits; bit < picture.m_nRowBytes * 8; ++bit) {
                const size_t at = size_t(y) * picture.m_nRowBytes + size_t(bit / 8);
                const int mask = 0x80 >> (bit % 8);
                EXPECT_EQ(picture.m_pBits[at] & mask, original.m_pBits[at] & mask) << "row " << y << " bit " << bit;
            }
    }
}

TEST(InvertColors, TwiceRestoresATrueColourLayer) {
    auto doc = randomDocument(9, 4, 24, 3);
    doc->engine.m_rgbBkColour = 0x00102030;
    // A copy, because InvertColors overwrites the work buffer.
    const std::vector<uint8_t> before(doc->state->workColour.get(), doc->state->workColour.get() + doc->state->workSize);
    ASSERT_TRUE(doc->engine.InvertColors(*doc->state, 0));
    // Two inversions would also restore a layer if neither did anything, so the first byte is
    // checked in between.
    EXPECT_EQ(doc->state->workColour[0], uint8_t(255 - before[0]));
    // The background colour is inverted with the layer, byte by byte: 0x10, 0x20, 0x30 become
    // 0xEF, 0xDF, 0xCF, while the top byte stays 0.
    EXPECT_EQ(doc->engine.m_rgbBkColour, 0x00EFDFCFu);
    ASSERT_TRUE(doc->engine.InvertColors(*doc->state, 0));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), doc->state->workColour.get()));
    EXPECT_EQ(doc->engine.m_rgbBkColour, 0x00102030u);
}

TEST(InvertColors, FollowsTheCanvasNotTheEngine) {
    // An opened indexed file leaves the engine indexed over a 24-bit canvas.
    EffectFixture doc(3, 2, MakeRgbValue(10, 200, 30));
    // Makes the engine's own picture 8-bit while the canvas in the state stays at 24 bits, so the
    // two disagree on depth.
    ASSERT_TRUE(doc.engine.Create(3, 2, 8, kFormatGif));
    doc.engine.SetGreyRamp();
    ASSERT_TRUE(doc.engine.InvertColors(*doc.state, 0));
    // The canvas colours are inverted as true colour, 255 - 10, 255 - 200 and 255 - 30, and the
    // engine's grey palette keeps its entry 7. An inverted entry would read 248.
    EXPECT_EQ(doc.Work(2, 1), MakeRgbValue(245, 55, 225));
    EXPECT_EQ(doc.engine.GetPaletteEntry(7) & 0xFFFFFF, MakeRgbValue(7, 7, 7));
}

TEST(InvertColors, IndexedCanvasesInvertIndicesOfAGreyRampElseThePalette) {
    EffectFixture grey(4, 1, 0, 255, 8, 256);
    for (int i = 0; i < 256; ++i) grey.state->palette[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    for (int x = 0; x < 4; ++x) grey.Layer().colourRows[x] = uint8_t(x * 60);
    // InvertColors works on the work buffers, so the indices written straight into the layer must
    // be loaded before the call.
    grey.LoadWork();
    ASSERT_TRUE(grey.engine.InvertColors(*grey.state, 0));
    // On a grey ramp the index is the brightness, so the pixels become 255, 195, 135 and 75 and
    // the palette stays as it was. Changing both would cancel out.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(grey.state->workColour[x], uint8_t(255 - x * 60));
    EXPECT_EQ(grey.state->palette[3].rgbRed, 3);

    EffectFixture colour(4, 1, 0, 255, 4, 16);
    // Blue, green and red differ from entry 1 on, so this is no grey ramp and the palette is
    // inverted instead. Entry 5 goes from 5, 10, 15 to 250, 245, 240, and the reserved byte keeps
    // its 9.
    for (int i = 0; i < 16; ++i) colour.state->palette[i] = RgbQuad{uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 9};
    ASSERT_TRUE(colour.engine.InvertColors(*colour.state, 0));
    const RgbQuad& q = colour.state->palette[5];
    EXPECT_EQ(q.rgbBlue, 250);
    EXPECT_EQ(q.rgbGreen, 245);
    EXPECT_EQ(q.rgbRed, 240);
    EXPECT_EQ(q.rgbReserved, 9);
}

TEST(GeometryHelpers, RectsRowsAndCanvasPalette) {
    Point tl, br;
    // The corners may come in any order: the smaller x and the smaller y are picked separately,
    // here -3 from the second point and -2 from the first.
    ZuGrim::NormalizeRect(5, -2, -3, 7, tl, br);
    EXPECT_EQ(tl, (Point{-3, -2}));
    EXPECT_EQ(br, (Point{5, 7}));

    EffectFixture doc(1, 1, 0, 255, 1, 2);
    doc.state->palette[1] = RgbQuad{0x11, 0x22, 0x33, 0x44};
    RgbQuad q{};
    // The result packs the entry with the reserved byte on top, then red, green and blue, and the
    // same entry is stored in q.
    EXPECT_EQ(ZuGrim::GetCanvasPaletteColor(q, *doc.state, 1), 0x44332211u);
    EXPECT_EQ(q.rgbRed, 0x33);
    // A two-entry palette ends at index 1. Index 2 and the negative index below give 0, and q is
    // cleared and does not keep the red of the call before.
    EXPECT_EQ(ZuGrim::GetCanvasPaletteColor(q, *doc.state, 2), 0u);
    EXPECT_EQ(q.rgbRed, 0);
    EXPECT_EQ(ZuGrim::GetCanvasPaletteColor(q, *doc.state, -1), 0u);
    ZuGrim picture(2, 2, 4, kFormatBmp);
    // The size is in bytes: 16 entries of 4 bytes for a 4-bit picture.
    EXPECT_EQ(picture.GetPaletteSize(), 64);
}
