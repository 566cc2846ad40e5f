#include "DocumentFakes.h"
#include "TestSupport.h"

#include "platform/MemoryRoom.h"
#include "platform/PlanePool.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Big enough that every plane of the layer comes from the pool (its alpha plane is 1.2 MB).
constexpr int kReuseWidth = 1200;
constexpr int kReuseHeight = 1000;

struct ReuseDocument {
    ReuseDocument() : doc(std::make_unique<CVemoDoc>(frame.DocumentRoles())) {
        frame.activeView = &view;
        view.document = doc.get();
        EXPECT_TRUE(MakeBlankDocument(*doc, frame, kReuseWidth, kReuseHeight, 0x808080));
        PaintNoise(DocumentFixture::State(*doc).layers[0], 11);
        doc->CommitLayer(0);
    }
    FakeFrame frame;
    FakeView view;
    std::unique_ptr<CVemoDoc> doc;
};

struct PlaneReuse : ::testing::Test {
    // As the program does at its start, so that a plane let go of leaves the process.
    void SetUp() override {
        ReturnFreedPlanesToTheSystem();
        ReleaseKeptPlanes();
    }
};

} // namespace

TEST_F(PlaneReuse, AStepAfterTheFirstTakesNoFreshPlanesAndAClosedDocumentKeepsNone) {
    ReuseDocument d;
    struct Step {
        const char* name;
        void (*run)(CVemoDoc&);
    };
    const Step steps[] = {
        {"blur", [](CVemoDoc& doc) { doc.ApplyBlur(3); }},
        {"median", [](CVemoDoc& doc) { doc.ApplyNoiseRemovalA(3); }},
        {"invert", [](CVemoDoc& doc) { doc.OnInvertColors(); }},
    };
    uint64_t reused = 0;
    for (const Step& step : steps) {
        step.run(*d.doc);
        const PlanePoolCounts before = CountPlanePool();
        step.run(*d.doc);
        const PlanePoolCounts after = CountPlanePool();
        EXPECT_EQ(after.freshTakes, before.freshTakes) << step.name;
        reused += after.reusedTakes - before.reusedTakes;
    }
    // The median's packed colours, at least, are a plane the first run let go of.
    EXPECT_GT(reused, 0u);
    ASSERT_GT(CountPlanePool().keptBytes, 0u);

    // The document's own planes and the kept ones all leave the process with it.
    const uint64_t held = CountPlanePool().inUseBytes;
    const uint64_t planes = uint64_t(d.doc->State().layers[0].colourBytes) +
                            2 * uint64_t(d.doc->State().layers[0].alphaBytes);
    d.doc.reset();
    EXPECT_EQ(CountPlanePool().keptBytes, 0u);
    EXPECT_EQ(CountPlanePool().keptPlanes, 0u);
    EXPECT_LE(CountPlanePool().inUseBytes + planes, held);
}
