/*
 * Drives the histogram dialog with synthetic mouse events and checks its labels, its drawn bar,
 * its two level markers and the stretch that a mouse release applies to the layer. The fixture
 * paints a document and then opens the dialog on it, so a test starts from known counts. A press
 * or a move sets the nearer marker, and a release inside the strip maps the marked range of the
 * chosen channel onto 0 to 255. The last test goes through the document's command instead, where a
 * callback queued beforehand answers the modal dialog.
 */
#include "AdjustTestSupport.h"

#include "dialogs/DialogControls.h"
#include "dialogs/HistogramDialog.h"
#include "res/DialogIds.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

namespace HistogramId = DialogId::Histogram;
using H = CDlg_Histogram;

// A level sits at x = 10 + level, which is why the tests write positions as such sums. A release
// at y 160 already counts as below the strip.
constexpr int kStripY = 150;

// The documents are declared before the dialog built on their frame, so they are constructed first
// and destroyed last. The layer gets its colour before OnInitDialog, so the dialog opens on the
// painted picture.
struct HistogramBox {
    HistogramBox(uint8_t red, uint8_t green, uint8_t blue, int width = 16, int height = 16)
        : t({{width, height}}),
          dialog(t.frame, t.frame, QApplication::font(), QApplication::font()) {
        LetClicksThroughStaticLabels(); // the program's rule for its labels
        PaintCurrentLayer(doc(), red, green, blue);
        dialog.OnInitDialog();
        dialog.show();
    }
    CVemoDoc& doc() { return *t.docs[0]; }
    void press(int x) { QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(x, kStripY)); }
    void release(int x, int y = kStripY) {
        QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(x, y));
    }
    // A drag inside the strip from one point to another, released at the end.
    void drag(int from, int to) {
        press(from);
        // The move names no button as its cause but the left one as held, which is how Qt
        // describes a move in the middle of a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(to, kStripY),
                         dialog.mapToGlobal(QPointF(to, kStripY)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&dialog, &move);
        release(to);
    }

    OpenDocuments t;
    CDlg_Histogram dialog;
};

TEST(HistogramDialog, ShowsCountRangeAndOneFullBarForAFlatChannel) {
    HistogramBox d(200, 90, 40);
    QTest::mouseClick(d.dialog.ChannelBox(1), Qt::LeftButton);
    EXPECT_EQ(d.dialog.m_nChannel, 1);
    EXPECT_FALSE(d.dialog.ChannelBox(0)->isChecked());
    EXPECT_TRUE(d.dialog.ChannelBox(1)->isChecked());
    // One colour over 16 x 16 puts 256 pixels on a single level, so the range starts and ends at
    // that level.
    EXPECT_EQ(d.dialog.MaxCountLabel()->text(), "256");
    EXPECT_EQ(d.dialog.RangeLabel()->text(), "200 ~ 200");
    // Level 200 is drawn at x 10 + 200 = 210, and the columns at 209 and 211 must stay empty.
    const QImage shot = d.dialog.grab().toImage();
    // One bar at x 210, 119 pixels from row 11 down to the base row 130.
    EXPECT_EQ(shot.pixelColor(210, 11), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(210, 129), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(210, 10), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(209, 60), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(211, 60), QColor(Qt::black));
    // Blue on the other hand.
    QTest::mouseClick(d.dialog.ChannelBox(3), Qt::LeftButton);
    EXPECT_EQ(d.dialog.RangeLabel()->text(), "40 ~ 40");
}

TEST(HistogramDialog, MarkersNeverCrossAndATieGoesToTheHighOne) {
    HistogramBox d(10, 20, 30);
    d.press(10 + 100); // 100 from the low marker, 155 from the high one
    EXPECT_EQ(d.dialog.m_nMarkLow, 100);
    d.press(10 + 177); // 77 from the low marker, 78 from the high one
    EXPECT_EQ(d.dialog.m_nMarkLow, 177);
    d.press(10 + 216); // 39 from both: the high marker takes it
    EXPECT_EQ(d.dialog.m_nMarkHigh, 216);
    EXPECT_EQ(d.dialog.m_nMarkLow, 177);
    // The low marker cannot reach the high one.
    d.dialog.m_nMarkLow = 200;
    // With the markers at 200 and 201, a press at 195 is 5 from the low one and 6 from the high
    // one, so the low one moves.
    d.dialog.m_nMarkHigh = 201;
    d.press(10 + 195);
    EXPECT_EQ(d.dialog.m_nMarkLow, 195);
    d.press(10 + 201); // the high marker's own level: no change
    EXPECT_EQ(d.dialog.m_nMarkHigh, 201);
    EXPECT_EQ(d.dialog.Level(false)->text(), "195");
    EXPECT_EQ(d.dialog.Marker(false)->geometry().topLeft(), QPoint(205, 146));
    // Marker labels let the press through to the dialog.
    EXPECT_TRUE(d.dialog.Marker(true)->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(HistogramDialog, AReleaseStretchesTheMarkedRangeOfTheChannel) {
    OpenDocuments t({{3, 1}});
    CVemoDoc& doc = *t.docs[0];
    LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
    const uint8_t greens[3] = {50, 125, 200};
    for (int x = 0; x < 3; ++x) {
        // Three bytes a pixel, red first. Red and blue are constant, so a stretch that spills out
        // of green would show.
        r.colourRows[x * 3] = 33;
        r.colourRows[x * 3 + 1] = greens[x];
        r.colourRows[x * 3 + 2] = 77;
    }
    doc.CommitLayer(doc.CurLayer());
    CDlg_Histogram dialog(t.frame, t.frame, QApplication::font(), QApplication::font());
    dialog.OnInitDialog();
    dialog.show();
    QTest::mouseClick(dialog.ChannelBox(2), Qt::LeftButton);
    dialog.m_nMarkLow = 50;
    dialog.m_nMarkHigh = 200;
    // No press comes first: the range is the one the markers hold, whatever level x 100 stands
    // for.
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(100, kStripY));
    // Green 125 gives (125 - 50) * 255 / 150 = 127.5, cut to 127; the ends 50 and 200 become 0 and
    // 255.
    const std::vector<uint8_t> expected[3] = {{33, 0, 77}, {33, 127, 77}, {33, 255, 77}};
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(LayerPixel(doc, doc.CurLayer(), x, 0), expected[x]) << x;
    // The stretch is only previewed: no step until the command's OK.
    EXPECT_EQ(doc.History().Position(), 0);
}

TEST(HistogramDialog, AReleaseOutsideTheStripOrOnAFlatChannelAppliesNothing) {
    HistogramBox flat(10, 100, 30);
    QTest::mouseClick(flat.dialog.ChannelBox(2), Qt::LeftButton);
    // The marker follows the drag from level 60 to 110 even though the release then changes no
    // pixel.
    flat.drag(10 + 60, 10 + 110);
    EXPECT_EQ(flat.dialog.m_nMarkLow, 110);
    // One level only: nothing to stretch.
    EXPECT_TRUE(LayerIsCommitted(flat.doc(), flat.doc().CurLayer()));

    HistogramBox d(10, 100, 30);
    LayerRecord& r = DocumentFixture::State(d.doc()).layers[d.doc().CurLayer()];
    r.colourRows[1] = 200; // pixel (0, 0) is green 200
    // Committed here, so that LayerIsCommitted below tells of the dialog's changes and not of the
    // byte just written.
    d.doc().CommitLayer(d.doc().CurLayer());
    QTest::mouseClick(d.dialog.ChannelBox(2), Qt::LeftButton);
    d.press(10 + 80);
    d.release(10 + 80, 160); // below the strip
    EXPECT_EQ(d.dialog.m_nMarkLow, 80);
    EXPECT_TRUE(LayerIsCommitted(d.doc(), d.doc().CurLayer()));
    d.drag(10 + 60, 10 + 110);
    EXPECT_EQ(d.dialog.m_nMarkLow, 110);
    EXPECT_EQ(LayerPixel(d.doc(), d.doc().CurLayer(), 1, 1)[1], 0);
    // The high marker is still at 255, so the range is 145 wide: 90 * 255 / 145 gives 158. Green
    // 100 at (1, 1) lies under the low marker and becomes 0.
    EXPECT_EQ(LayerPixel(d.doc(), d.doc().CurLayer(), 0, 0)[1], (200 - 110) * 255 / 145);
}

TEST(HistogramDialog, CommandRecordsOnOkEvenWithoutAStretchAndCancelRestores) {
    OpenDocuments t({{8, 8}});
    CVemoDoc& doc = *t.docs[0];
    PaintCurrentLayer(doc, 10, 100, 200);
    // OnHistogram does not return until its dialog closes, so the answer has to be queued before
    // the call.
    OnNextDialog([](QWidget* modal) {
        QTest::mouseClick(ControlById<CShadeButton>(modal, DialogId::kOk), Qt::LeftButton);
    });
    doc.OnHistogram();
    ASSERT_EQ(doc.History().Position(), 1);
    EXPECT_EQ(doc.StepName(1), u"색상조정");

    // The second run ends in Cancel: the history stays at the one step of the first run and the
    // layer equals its committed copy.
    OnNextDialog([](QWidget* modal) {
        auto* dialog = static_cast<CDlg_Histogram*>(modal);
        QTest::mouseClick(dialog->ChannelBox(3), Qt::LeftButton);
        dialog->m_nMarkLow = 150;
        QTest::mouseRelease(dialog, Qt::LeftButton, {}, QPoint(200, kStripY));
        QTest::mouseClick(ControlById<CShadeButton>(modal, HistogramId::kCancelButton),
                          Qt::LeftButton);
    });
    doc.OnHistogram();
    EXPECT_EQ(doc.History().Position(), 1);
    EXPECT_TRUE(LayerIsCommitted(doc, doc.CurLayer()));
}

} // namespace
