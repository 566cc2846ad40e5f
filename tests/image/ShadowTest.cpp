#include "tests/image/EffectFixture.h"

#include "image/RowPool.h"
#include "platform/ProgressSink.h"
#include "platform/Surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The layer's three planes, to show that nothing here writes them.
std::vector<uint8_t> planesOf(const LayerRecord& r) {
    std::vector<uint8_t> out(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
    out.insert(out.end(), r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    out.insert(out.end(), r.effectPlane.get(), r.effectPlane.get() + r.alphaBytes);
    return out;
}

void randomAlpha(EffectFixture& f, unsigned seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < f.Layer().alphaBytes; ++i) {
        const unsigned pick = rng() % 4;
        f.Layer().alphaPlane[i] = pick == 0 ? 0 : pick == 1 ? 255 : uint8_t(rng());
    }
}

// Makes the 20 x 20 head layer an opaque grey square 6..13 on a transparent ground, with a
// shadow.
void shadowSquare(EffectFixture& f) {
    for (int y = 6; y < 14; ++y)
        for (int x = 6; x < 14; ++x)
            f.SetAlpha(x, y, 255);
    LayerRecord& r = f.Layer();
    r.visible = 1;
    r.shadowSize = 3;
    r.shadowStrength = 100;
    r.shadowSoftness = 0;
    r.shadowAngle = 45;
    r.shadowColour = MakeRgbValue(200, 0, 0);
    EXPECT_TRUE(f.engine.BuildLayerEffectMask(*f.state, 0, r.shadowSize, r.shadowAngle));
}

class LastProgress : public ProgressSink {
public:
    void SetProgress(int percent) override {
        last = percent;
        ++calls;
    }
    int last = -1;
    int calls = 0;
};

TEST(ShadowSettings, StrengthFactorAndSoftnessDivisor) {
    LayerRecord r;
    struct Case {
        uint8_t strength;
        float factor;
    };
    for (const Case c : {Case{0, 55.0f / 255}, Case{50, 155.0f / 255}, Case{100, 1.0f},
                         Case{101, 1.0f}, Case{200, 1.0f}}) {
        r.shadowStrength = c.strength;
        EXPECT_FLOAT_EQ(ZuGrim::ShadowStrengthFactor(r), c.factor) << int(c.strength);
    }
    struct Soft {
        int32_t softness;
        float divisor; // at size 2
    };
    for (const Soft c : {Soft{0, 155.0f / 255 * 12}, Soft{100, 12.0f}, Soft{255, 410.0f / 255 * 12},
                         Soft{-155, 155.0f / 255 * 12}, Soft{-200, 155.0f / 255 * 12},
                         Soft{INT32_MAX, 410.0f / 255 * 12}}) {
        r.shadowSoftness = c.softness;
        EXPECT_FLOAT_EQ(ZuGrim::ShadowSoftnessDivisor(r, 2), c.divisor) << c.softness;
    }
}

TEST(BuildLayerEffectMask, NegativeAnglesTurnOnceAndAnyAngleGivesAMask) {
    auto maskAt = [](double angle) {
        EffectFixture f(20, 20, 0, 0);
        for (int y = 6; y < 14; ++y)
            for (int x = 6; x < 14; ++x)
                f.SetAlpha(x, y, 255);
        f.Layer().shadowStrength = 100;
        f.Layer().shadowSoftness = 0;
        std::memset(f.Layer().effectPlane.get(), 0, size_t(f.Layer().alphaBytes));
        EXPECT_TRUE(f.engine.BuildLayerEffectMask(*f.state, 0, 3, angle)) << angle;
        const LayerRecord& r = f.Layer();
        return std::vector<uint8_t>(r.effectPlane.get(), r.effectPlane.get() + r.alphaBytes);
    };
    const std::vector<uint8_t> none(400, 0);
    ASSERT_NE(maskAt(0), none) << "the square casts a shadow";
    EXPECT_EQ(maskAt(-90), maskAt(270));
    EXPECT_EQ(maskAt(-45), maskAt(315));
    EXPECT_NE(maskAt(0), maskAt(180));
    EXPECT_NE(maskAt(90), maskAt(270));
    // Far past a turn, or not a number, still gives a mask.
    maskAt(1e300);
    maskAt(std::numeric_limits<double>::quiet_NaN());
}

TEST(BuildLayerEffectMask, EqualsTheDirectWindowLoop) {
    struct Case {
        int size;
        double angle;
        uint8_t strength;
        int32_t softness;
    };
    const Case cases[] = {
        {1, 0, 100, 0},       {3, 45, 50, 99},     {7, -90, 0, 255},
        {20, 200, 200, -200}, {5, 135, 100, 1000}, {30, 300, 70, 10},
        {2, 1e7, 100, 0},     {255, 10, 100, 0},   {INT_MAX, 0, 100, 0},
    };
    for (const Case& c : cases) {
        EffectFixture f(37, 29);
        randomAlpha(f, unsigned(c.size) * 13 + 1);
        LayerRecord& r = f.Layer();
        r.shadowStrength = c.strength;
        r.shadowSoftness = c.softness;
        std::memset(r.effectPlane.get(), 77, size_t(r.alphaBytes));
        ASSERT_TRUE(f.engine.BuildLayerEffectMask(*f.state, 0, c.size, c.angle));
        const float strength = ZuGrim::ShadowStrengthFactor(r);
        const float softness = ZuGrim::ShadowSoftnessDivisor(r, c.size);
        int shadowed = 0;
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 37; ++x) {
                const uint8_t e = r.effectPlane[y * 37 + x];
                if (r.alphaPlane[y * 37 + x] > 180) {
                    ASSERT_EQ(e, 77) << "size " << c.size << " at " << x << "," << y;
                    continue;
                }
                ASSERT_EQ(e, ZuGrim::SampleShadow(*f.state, 0, x, y, 2, c.size, strength, softness,
                                                  c.angle))
                    << "size " << c.size << " at " << x << "," << y;
                shadowed += e != 0;
            }
        // Past the layer's size the offset point lies outside it, and nothing is cast.
        if (c.size <= 30)
            EXPECT_GT(shadowed, 0) << c.size;
        else
            EXPECT_EQ(shadowed, 0) << c.size;
    }
}

// Progress as it arrives, with the thread that sent it.
class ThreadedProgress : public ProgressSink {
public:
    void SetProgress(int percent) override {
        values.push_back(percent);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<int> values;
    std::vector<std::thread::id> threads;
};

// Layers tall enough for several bands at each size, so that a band's start finds the
// column sums the row before it left.
TEST(BuildLayerEffectMask, BandsOnThePoolEqualTheDirectWindowLoop) {
    struct Case {
        int width, height, size;
        double angle;
    };
    const Case cases[] = {
        {31, 611, 1, 0},     {29, 517, 3, 45},   {23, 701, 16, -90},
        {17, 1003, 40, 200}, {13, 300, 255, 10},
    };
    for (const Case& c : cases)
        for (int threads : {1, 8}) {
            const RowPool::ThreadCountForScope pool(threads);
            EffectFixture f(c.width, c.height);
            randomAlpha(f, unsigned(c.size) * 7 + unsigned(c.height));
            // Opaque runs of rows, which the loop skips but whose sums still move.
            for (int y = c.height / 3; y < c.height / 3 + 2 * c.size + 5 && y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    f.SetAlpha(x, y, 255);
            LayerRecord& r = f.Layer();
            r.shadowStrength = 100;
            r.shadowSoftness = 30;
            std::memset(r.effectPlane.get(), 77, size_t(r.alphaBytes));
            ThreadedProgress progress;
            f.engine.SetProgressSink(&progress);
            ASSERT_TRUE(f.engine.BuildLayerEffectMask(*f.state, 0, c.size, c.angle));
            f.engine.SetProgressSink(nullptr);
            const float strength = ZuGrim::ShadowStrengthFactor(r);
            const float softness = ZuGrim::ShadowSoftnessDivisor(r, c.size);
            const std::string at =
                "size " + std::to_string(c.size) + " threads " + std::to_string(threads);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const size_t i = size_t(y) * c.width + x;
                    const int want = r.alphaPlane[i] > 180
                                         ? 77
                                         : ZuGrim::SampleShadow(*f.state, 0, x, y, 2, c.size,
                                                                strength, softness, c.angle);
                    ASSERT_EQ(r.effectPlane[i], want) << at << " at " << x << "," << y;
                }
            // The sink hears only the caller's thread, rising, and 0 at the end.
            ASSERT_FALSE(progress.values.empty()) << at;
            EXPECT_EQ(progress.values.back(), 0) << at;
            for (size_t k = 0; k < progress.values.size(); ++k) {
                EXPECT_EQ(progress.threads[k], std::this_thread::get_id()) << at;
                if (k > 0 && k + 1 < progress.values.size()) {
                    EXPECT_LE(progress.values[k - 1], progress.values[k]) << at;
                }
            }
        }
}

TEST(BuildLayerEffectMask, OpaqueLayersAndSizeZeroGetNothing) {
    EffectFixture opaque(12, 12, 0, 255);
    std::memset(opaque.Layer().effectPlane.get(), 0, 144);
    opaque.Layer().shadowStrength = 100;
    EXPECT_TRUE(opaque.engine.BuildLayerEffectMask(*opaque.state, 0, 4, 30));
    for (int i = 0; i < 144; ++i)
        ASSERT_EQ(opaque.Layer().effectPlane[i], 0) << i;

    EffectFixture f(12, 12, 0, 0);
    f.SetAlpha(6, 6, 255);
    std::memset(f.Layer().effectPlane.get(), 9, 144);
    LastProgress progress;
    f.engine.SetProgressSink(&progress);
    EXPECT_TRUE(f.engine.BuildLayerEffectMask(*f.state, 0, 0, 30));
    for (int i = 0; i < 144; ++i)
        ASSERT_EQ(f.Layer().effectPlane[i], 9) << i;
    EXPECT_EQ(progress.calls, 0);

    // Softness from a file far below the range builds as 0 does, without a NaN.
    f.Layer().shadowStrength = 100;
    f.Layer().shadowSoftness = -200;
    EXPECT_TRUE(f.engine.BuildLayerEffectMask(*f.state, 0, 2, 0));
    EXPECT_EQ(progress.last, 0);
    EXPECT_EQ(progress.calls, 13);
    const std::vector<uint8_t> low(f.Layer().effectPlane.get(), f.Layer().effectPlane.get() + 144);
    f.Layer().shadowSoftness = 0;
    EXPECT_TRUE(f.engine.BuildLayerEffectMask(*f.state, 0, 2, 0));
    EXPECT_EQ(low,
              std::vector<uint8_t>(f.Layer().effectPlane.get(), f.Layer().effectPlane.get() + 144));
    // Angle 0 looks toward larger x: the pixel left of the object is shadowed, the one
    // to its right, looking away, is not.
    EXPECT_GT(low[6 * 12 + 5], 0);
    EXPECT_EQ(low[6 * 12 + 9], 0);
    // The plain mode and mode 1 are complements.
    const int plain = ZuGrim::SampleShadow(*f.state, 0, 4, 6, 2, 2, 1.0f, 5.0f, 0);
    EXPECT_EQ(ZuGrim::SampleShadow(*f.state, 0, 4, 6, 1, 2, 1.0f, 5.0f, 0), 255 - plain);

    EXPECT_TRUE(ZuGrim::ClearLayerEffectMask(*f.state, 0));
    for (int i = 0; i < 144; ++i)
        ASSERT_EQ(f.Layer().effectPlane[i], 0) << i;
    ZuGrim::FillEffectSquare(10, 10, 300, 2, *f.state, 0);
    EXPECT_EQ(f.Layer().effectPlane[11 * 12 + 11], 255);
    ZuGrim::FillEffectSquare(11, 11, 40, 2, *f.state, 0); // far corner outside: nothing
    EXPECT_EQ(f.Layer().effectPlane[11 * 12 + 11], 255);
}

TEST(SampleShadow, OneValueWorkedOutByHand) {
    // An opaque 3 x 3 block at 5..7 on a 12 x 12 transparent layer, sampled at (4, 6) with
    // size 2, angle 0, strength factor 1 and softness divisor 5.
    EffectFixture f(12, 12, 0, 0);
    for (int y = 5; y <= 7; ++y)
        for (int x = 5; x <= 7; ++x)
            f.SetAlpha(x, y, 255);
    // Angle 0 looks 2 pixels toward larger x, to (6, 6): the 3 x 3 block there is all
    // opaque, mean 255, so the strength there is 255 / 255 x 1 = 1.
    // The window x 2..5, y 4..7 holds the three opaque pixels of column 5: 3 x 255, so
    // the cover is min(1, 3 / 5) = 0.6 and the shadow 255 x 0.6 x 1 = 153.
    EXPECT_EQ(ZuGrim::SampleShadow(*f.state, 0, 4, 6, 2, 2, 1.0f, 5.0f, 0), 153);
    // Mode 1 gives the complement, 255 - 153.
    EXPECT_EQ(ZuGrim::SampleShadow(*f.state, 0, 4, 6, 1, 2, 1.0f, 5.0f, 0), 102);
}

TEST(ApplyLayerEffectMaskRows, PaintsTheCopyOnceAndNeverTheLayer) {
    EffectFixture f(6, 1, Grey(40), 0);
    const uint8_t alpha[6] = {0, 100, 255, 255, 0, 0};
    const uint8_t effect[6] = {50, 0, 0, 9, 0, 0};
    LayerRecord& r = f.Layer();
    std::memcpy(r.alphaPlane.get(), alpha, 6);
    std::memcpy(r.effectPlane.get(), effect, 6);
    r.shadowColour = MakeRgbValue(0x11, 0x22, 0x33);
    const std::vector<uint8_t> layerBefore = planesOf(r);

    std::vector<uint8_t> colour(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
    std::vector<uint8_t> copyAlpha(alpha, alpha + 6);
    r.shadowSize = 0;
    EXPECT_FALSE(ZuGrim::ApplyLayerEffectMaskRows(*f.state, 0, colour.data(), copyAlpha.data(), 0,
                                                  f.state->layers[0].height));
    EXPECT_EQ(copyAlpha, std::vector<uint8_t>(alpha, alpha + 6));

    r.shadowSize = 2;
    for (int32_t softness : {0, 255, 400}) {
        r.shadowSoftness = softness;
        colour.assign(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
        copyAlpha.assign(alpha, alpha + 6);
        ASSERT_TRUE(ZuGrim::ApplyLayerEffectMaskRows(*f.state, 0, colour.data(), copyAlpha.data(),
                                                     0, f.state->layers[0].height));
        const bool hide = softness >= 255;
        const std::vector<uint8_t> expectedAlpha{
            50, uint8_t(hide ? 0 : 100), uint8_t(hide ? 0 : 255), 9, 0, 0};
        EXPECT_EQ(copyAlpha, expectedAlpha) << softness;
        EXPECT_EQ(colour[0], 0x33);
        EXPECT_EQ(colour[2], 0x11);
        EXPECT_EQ(colour[3 * 3 + 1], 0x22);
        EXPECT_EQ(colour[1 * 3], hide ? 0x33 : 40);
        EXPECT_EQ(colour[4 * 3], 40);
        // A second application over the painted copy gives the same copy.
        const std::vector<uint8_t> once = colour, onceAlpha = copyAlpha;
        ASSERT_TRUE(ZuGrim::ApplyLayerEffectMaskRows(*f.state, 0, colour.data(), copyAlpha.data(),
                                                     0, f.state->layers[0].height));
        EXPECT_EQ(colour, once);
        EXPECT_EQ(copyAlpha, onceAlpha);
    }
    EXPECT_EQ(planesOf(r), layerBefore);

    // An indexed canvas takes the nearest entry.
    EffectFixture g(2, 1, 0, 0, 8, 2);
    g.state->palette[0] = {0, 0, 0, 0};
    g.state->palette[1] = {20, 20, 220, 0};
    g.Layer().effectPlane[1] = 70;
    g.Layer().shadowSize = 1;
    g.Layer().shadowColour = MakeRgbValue(200, 30, 30);
    std::vector<uint8_t> rows(g.Layer().colourRows.get(),
                              g.Layer().colourRows.get() + g.Layer().colourBytes);
    std::vector<uint8_t> a2(2, 0);
    ASSERT_TRUE(ZuGrim::ApplyLayerEffectMaskRows(*g.state, 0, rows.data(), a2.data(), 0,
                                                 g.state->layers[0].height));
    EXPECT_EQ(rows[1], 1);
    EXPECT_EQ(a2[1], 70);
}

TEST(ShadowedComposite, ShowsTheShadowAndLeavesThePlanesAlone) {
    EffectFixture f(20, 20, Grey(90), 0);
    shadowSquare(f);
    ImageState& s = *f.state;
    const LayerRecord& r = f.Layer();
    const std::vector<uint8_t> before = planesOf(r);
    // At 45 degrees a pixel looks toward larger x and smaller rows for what casts its
    // shadow: left of the square and above it in the bottom-up rows.
    const int sx = 5, sy = 14;
    const uint8_t e = r.effectPlane[sy * 20 + sx];
    ASSERT_GT(e, 0);

    ZuGrim::DrawLayersParams p;
    p.startLayer = p.headLayer = p.currentLayer = 0;
    p.requestType = 3;
    p.drawToScreen = false;
    std::vector<uint8_t> flat;
    p.compositeBuffer = &flat;
    Surface unused(1, 1);
    f.engine.DrawLayers(s, unused, p);
    ASSERT_EQ(flat.size(), 20u * 20 * 4);
    const uint8_t* px = &flat[(size_t(sy) * 20 + sx) * 4];
    EXPECT_EQ(px[3], e);
    EXPECT_EQ(px[0], 0);
    EXPECT_GT(px[2], 0);
    EXPECT_EQ(flat[(size_t(10) * 20 + 10) * 4 + 3], 255); // the square itself
    EXPECT_EQ(planesOf(r), before);

    // The document's own call for the picture to save does too.
    std::vector<uint8_t> saved;
    ASSERT_TRUE(f.engine.RenderSavePicture(s, 0, -1, 0, saved));
    EXPECT_EQ(saved, flat);

    // The screen shows the same; without layer effects the ground stays clear.
    Surface surface(20, 20);
    p.requestType = -1;
    p.drawToScreen = true;
    p.view = Rect{0, 0, 20, 20};
    f.engine.DrawLayers(s, surface, p);
    EXPECT_EQ(surface.Pixel(sx, 19 - sy) >> 24, e);
    Surface plain(20, 20);
    p.layerEffects = false;
    f.engine.DrawLayers(s, plain, p);
    EXPECT_EQ(plain.Pixel(sx, 19 - sy), 0u);

    // Flatten carries the shadow into the new layer once, and drops the setting.
    p.layerEffects = true;
    p.requestType = 1;
    p.drawToScreen = false;
    f.engine.DrawLayers(s, unused, p);
    EXPECT_EQ(r.alphaPlane[sy * 20 + sx], e);
    EXPECT_EQ(r.shadowSize, 0);

    // A hidden layer's copy is never made.
    EffectFixture hidden(20, 20, Grey(90), 0);
    shadowSquare(hidden);
    hidden.Layer().visible = 0;
    const ZuGrim::LayerPlaneSource source = ZuGrim::ShadowPlaneSource();
    const ZuGrim::LayerPlanes planes = source(*hidden.state, 0);
    EXPECT_EQ(planes.alpha, hidden.Layer().alphaPlane.get());
    hidden.Layer().visible = 1;
    EXPECT_NE(source(*hidden.state, 0).alpha, hidden.Layer().alphaPlane.get());
}

} // namespace
