/*
 * Places two lines of Korean text in a blank document through the Qt rasterizer and measures the
 * ink in the resulting text layer. The fixture joins frame, view and document, and the frame hands
 * out the rasterizer. The test then counts inked rows in the bands where each line should lie.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include "QtTestApp.h"
#include "platform/qt/FontAliases.h"
#include "platform/qt/QtTextRasterizer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The document's text with the rasterizer the main frame gives it.
class QtTextFrame : public FakeFrame {
public:
    TextRasterizer* GetTextRasterizer() override { return &qtRasterizer; }
    QtTextRasterizer qtRasterizer;
};

struct QtTextDocument {
    QtTextDocument() : doc(frame.DocumentRoles()) {
        TestApplication();
        // A static local, so the alias file is loaded once per process however many fixtures are
        // built; its result is still checked each time.
        static const bool aliases =
            LoadFontAliases(std::string(BRISCA_SOURCE_DIR) + "/res/fonts.conf");
        EXPECT_TRUE(aliases);
        frame.activeView = &view;
        view.document = &doc;
        EXPECT_TRUE(MakeBlankDocument(doc, frame, 300, 200, 0xFFFFFF));
    }
    // Inked rows (bottom-up) of the current layer's alpha, and the inked pixel count.
    int inkedRows(int from, int to, int& pixels) const {
        const LayerRecord& r = doc.State().layers[doc.CurLayer()];
        int rows = 0;
        pixels = 0;
        // Covers from up to but not including to, clipped to the layer, so callers may pass bands
        // that reach past its edges.
        for (int y = std::max(0, from); y < std::min(to, r.height); ++y) {
            int inRow = 0;
            for (int x = 0; x < r.width; ++x)
                inRow += r.alphaPlane[int64_t(y) * r.width + x] != 0;
            rows += inRow > 0;
            pixels += inRow;
        }
        return rows;
    }
    // The frame comes first because the document's constructor takes its roles from it.
    QtTextFrame frame;
    FakeView view;
    CVemoDoc doc;
};

TEST(TextLayerQt, TextIsDrawnInTheRealFontLineUnderLine) {
    QtTextDocument t;
    TextFont font;
    font.face = u"굴림";
    font.height = -24;
    const std::u16string text = u"가나다\n라마바";
    const int block =
        t.doc.PlaceText(20, 100, &font, text.data(), int(text.size()), false, 0, 24, 1.0, 100, 0);
    ASSERT_GT(block, 2 * 20);
    EXPECT_LT(block, 2 * 40);
    const LayerRecord& r = t.doc.State().layers[t.doc.CurLayer()];
    ASSERT_EQ(r.kind, kLayerText);
    // Rows count upwards, so the first line lies above textY and the second below it. With a block
    // of 56 the step is 28: rows textY to textY + 27 hold the first line and the 28 rows under
    // textY the second.
    const int step = block / 2;
    int first = 0, second = 0;
    EXPECT_GT(t.inkedRows(r.textY, r.textY + step, first), 10);
    EXPECT_GT(t.inkedRows(r.textY - step, r.textY, second), 10);
    EXPECT_GT(first, 100);
    EXPECT_GT(second, 100);
    int elsewhere = 0;
    t.inkedRows(r.textY + step, r.height, elsewhere);
    EXPECT_EQ(elsewhere, 0);
}

} // namespace
