#include "ViewTestSupport.h"

#include "dialogs/EffectStrip.h"
#include "document/FilterTable.h"
#include "image/LayerStack.h"

#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The strip over a real canvas view of a noise picture whose rectangle selection is shown,
// the case in which the compositor keeps its last picture between paints.
struct StripOverView {
    StripOverView()
        : fixture(24, 20),
          runner({.bar = fixture.frame, .windows = fixture.frame, .program = fixture.frame}),
          strip(runner, 0) {
        CVemoDoc& doc = fixture.doc;
        PaintNoise(DocumentFixture::State(doc).layers[0], 11);
        doc.CommitLayer(0);
        ImageState& s = DocumentFixture::State(doc);
        EXPECT_TRUE(doc.ResizeSelectionMask(0));
        std::fill_n(s.selectionMask.get(), size_t(s.maskWidth) * size_t(s.maskHeight), uint8_t(0));
        for (int y = 4; y <= 11; ++y)
            for (int x = 5; x <= 14; ++x) s.selectionMask[size_t(y) * size_t(s.maskWidth) + size_t(x)] = 1;
        doc.SetSelectionActive(true);
        doc.SetSelectionFilled(true);
        doc.SetRedraw(true);
        strip.SetFilter(FindFilter(u"흐리게"));
        strip.OnInitDialog();
        strip.show();
    }
    // The view's pixels strictly inside the selection, away from its outline.
    std::vector<QRgb> insideSelection() {
        const QImage shown = fixture.view->viewport()->grab().toImage();
        const int left = (800 - 24) / 2, top = (600 - 20) / 2;
        std::vector<QRgb> pixels;
        for (int row = 6; row <= 9; ++row)
            for (int x = 7; x <= 12; ++x) pixels.push_back(shown.pixel(left + x, top + 19 - row));
        return pixels;
    }

    ViewFixture fixture;
    DocumentFilterRunner runner;
    CDlg_Thrs strip;
};

TEST(EffectStripOnView, EveryRunShowsAtOnceWithTheStripStillOpen) {
    StripOverView s;
    const std::vector<QRgb> before = s.insideSelection();
    s.strip.m_editValue[0]->setText(u"9"_qs);
    s.strip.OnRun();
    ASSERT_TRUE(s.strip.isVisible());
    const std::vector<QRgb> afterRun = s.insideSelection();
    EXPECT_NE(afterRun, before);
    // "시작 영상" shows the unfiltered layer again, also at once.
    s.strip.OnStartImage();
    EXPECT_EQ(s.insideSelection(), before);
    s.strip.OnRun();
    EXPECT_EQ(s.insideSelection(), afterRun);
}

} // namespace
