/*
 * Checks that plane copies are exact and that a preview step reports the right changed area, with
 * one thread and with eight. The copy test fills buffers of sizes around a 256 KB band and
 * compares whole results. The preview test opens an edit, alters chosen bytes in the work buffers,
 * ends the edit and compares the rectangle the view received with a box built pixel by pixel.
 */
#include "DocumentFakes.h"

#include "document/PlaneBands.h"
#include "image/RowPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// A fixed seed gives the same bytes on each run, so a failing size can be repeated.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out)
        b = uint8_t(random());
    return out;
}

TEST(PlaneBands, CopiesEqualMemcpyAtAnyThreadCount) {
    constexpr size_t kBand = size_t(1) << 18;
    const size_t sizes[] = {0, 1, 4095, kBand - 1, kBand + 1, 9 * kBand + 12345};
    for (int threads : {1, 8}) {
        const RowPool::ThreadCountForScope pool(threads);
        for (size_t size : sizes) {
            const std::vector<uint8_t> from = randomBytes(size, uint32_t(size) + 7);
            // The target holds the source's bytes in some places and others elsewhere.
            std::vector<uint8_t> old = randomBytes(size, uint32_t(size) + 9);
            // Equal stretches of one band alternate with half a band of other bytes: in the
            // largest size, 0 to 262143 match the source and 262144 to 393215 are left as noise.
            for (size_t i = 0; i < size; i += 3 * kBand / 2)
                std::memcpy(old.data() + i, from.data() + i, std::min(kBand, size - i));
            for (bool refresh : {false, true}) {
                std::vector<uint8_t> to = old;
                if (refresh) RefreshPlaneBytes(to.data(), from.data(), int64_t(size));
                else CopyPlaneBytes(to.data(), from.data(), int64_t(size));
                EXPECT_TRUE(to == from) << "threads " << threads << " size " << size
                                        << (refresh ? " refresh" : " copy");
            }
        }
    }
}

class AreaView : public FakeView {
public:
    void InvalidateLayerChange(int, const Rect& area) override { areas.push_back(area); }
    std::vector<Rect> areas;
};

// A preview step tells the view where the layer's pixels changed: the box of every pixel
// whose colour or alpha differs, whichever thread compared its rows.
TEST(PlaneBands, APreviewStepReportsTheBoxOfTheChangedPixels) {
    constexpr int kW = 301, kH = 517;
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> colour, alpha; // changed pixels (x, y), rows from the bottom
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one pixel", {{150, 260}}, {}},
        {"far rows", {{3, 1}, {290, 515}}, {}},
        {"alpha only", {}, {{0, 130}, {300, 131}}},
        {"both", {{77, 64}}, {{200, 450}}},
        {"corners", {{0, 0}, {kW - 1, kH - 1}}, {}},
    };
    for (int threads : {1, 8}) {
        const RowPool::ThreadCountForScope pool(threads);
        for (const Case& c : cases) {
            FakeFrame frame;
            AreaView view;
            CVemoDoc doc(frame.DocumentRoles());
            frame.activeView = &view;
            view.document = &doc;
            ASSERT_TRUE(MakeBlankDocument(doc, frame, kW, kH, 0));
            LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
            ASSERT_TRUE(doc.MaterializeCommitted(-1));
            PaintNoise(r, 3);
            // The edit has to be open before the work buffers are written. They then match the
            // layer, which is why the case named "nothing" reports no area.
            ASSERT_TRUE(doc.BeginEdit(-1));
            ImageState& s = DocumentFixture::State(doc);
            // Starts inside out, so the first noted pixel sets all four sides. Right and bottom
            // are exclusive: (3, 1) and (290, 515) give left 3, top 1, right 291, bottom 516.
            Rect expected{kW, kH, 0, 0};
            auto note = [&](int x, int y) {
                expected = Rect{std::min(expected.left, x), std::min(expected.top, y),
                                std::max(expected.right, x + 1), std::max(expected.bottom, y + 1)};
            };
            for (auto [x, y] : c.colour) {
                // Colour rows are stepped by rowBytes, alpha rows by the bare width. XOR with a
                // nonzero value always changes the byte, whatever noise it holds.
                s.workColour[size_t(y) * r.rowBytes + size_t(x) * 3 + 1] ^= 0x55;
                note(x, y);
            }
            for (auto [x, y] : c.alpha) {
                s.workAlpha[size_t(y) * kW + size_t(x)] ^= 0x0F;
                note(x, y);
            }
            ASSERT_TRUE(doc.EndEditShowingChanges(-1));
            if (c.colour.empty() && c.alpha.empty()) {
                EXPECT_TRUE(view.areas.empty()) << c.name;
                continue;
            }
            // The threads' findings must arrive as one joined box, not one per thread; areas[0]
            // below also relies on this.
            ASSERT_EQ(view.areas.size(), 1u) << c.name << " threads " << threads;
            const Rect got = view.areas[0];
            EXPECT_EQ(got.left, expected.left) << c.name << " threads " << threads;
            EXPECT_EQ(got.top, expected.top) << c.name << " threads " << threads;
            EXPECT_EQ(got.right, expected.right) << c.name << " threads " << threads;
            EXPECT_EQ(got.bottom, expected.bottom) << c.name << " threads " << threads;
        }
    }
}

} // namespace
