#include "AdjustTestSupport.h"
#include "ViewTestSupport.h"

#include "dialogs/BrightContrastDialog.h"
#include "dialogs/ColourAdjustDialog.h"
#include "dialogs/HistogramDialog.h"
#include "dialogs/LayerEffectDialog.h"
#include "document/ChannelPictures.h"
#include "image/LayerStack.h"
#include "platform/Surface.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

// A real view over three layers of noise with the middle one current, painted once so
// that its composite cache holds the layers below and above.
struct PreviewView {
    PreviewView() : t(48, 36, 160, 120) {
        CVemoDoc& doc = t.doc;
        t.frame.m_nCurTool = -1;
        bottom = doc.CurLayer();
        PaintNoise(layer(bottom), 5);
        EXPECT_TRUE(doc.AddLayer(bottom));
        middle = doc.CurLayer();
        PaintNoise(layer(middle), 7);
        for (int i = 0; i < layer(middle).alphaBytes; ++i)
            layer(middle).alphaPlane[i] = uint8_t(i * 37);
        EXPECT_TRUE(doc.AddLayer(middle));
        top = doc.CurLayer();
        PaintNoise(layer(top), 9);
        for (int i = 0; i < layer(top).alphaBytes; ++i)
            layer(top).alphaPlane[i] = i % 48 < 20 ? uint8_t(200) : uint8_t(0);
        layer(top).blendMode = 3;
        EXPECT_TRUE(doc.SetCurrentLayer(middle));
        for (int slot : {bottom, middle, top})
            doc.CommitLayer(slot);
        doc.BeginEdit(middle);
        doc.SavePreviewBase(middle);
        // The focus leaves the view for the dialogs first: the view repaints itself whole on
        // losing it.
        t.view->clearFocus();
        QApplication::processEvents();
    }
    LayerRecord& layer(int slot) { return DocumentFixture::State(t.doc).layers[slot]; }
    CVemoView& view() { return *t.view; }

    ViewFixture t;
    int bottom = kNoLayer, middle = kNoLayer, top = kNoLayer;
};

Surface paintAll(CVemoView& view) {
    const QRect all = view.viewport()->rect();
    Surface s(all.width(), all.height());
    s.FillRect(Rect{0, 0, s.Width(), s.Height()}, 0xFFFFFFFFu);
    view.PaintInto(s, all);
    return s;
}

struct CacheMarks {
    std::vector<uint64_t> common, below, above;
    uint64_t generation = 0;
    std::array<uint64_t, kMaxLayers> revisions{};
};

CacheMarks marksOf(PreviewView& p) {
    const ZuGrim::CompositeCache& c = p.view().m_compositeCache;
    EXPECT_TRUE(c.belowValid && c.aboveValid);
    return {c.commonKey, c.belowKey, c.aboveKey, p.t.doc.State().generation,
            p.t.doc.State().layerRevision};
}

// Runs a step of a dialog that changes only the layer changed (when the step changes
// anything), and checks that the view repainted no more than that layer's rectangle, kept
// what it composited of the other layers, and shows what a composite of every layer shows.
void expectLayerOnlyStep(PreviewView& p, int changed, const std::function<void()>& step) {
    CVemoView& view = p.view();
    // The first paint may be a redraw the document asked for, the second builds the cache.
    paintAll(view);
    const Surface before = paintAll(view);
    const CacheMarks marks = marksOf(p);
    const LayerRecord& r = p.layer(changed);
    const QRect limit = view.LayerAreaRect(changed, Rect{0, 0, r.width, r.height});
    PaintRegions log;
    view.viewport()->installEventFilter(&log);
    step();
    QApplication::processEvents();
    view.viewport()->removeEventFilter(&log);

    const CacheMarks after = marksOf(p);
    EXPECT_EQ(after.generation, marks.generation) << "the whole document was marked";
    for (int slot = 0; slot < kMaxLayers; ++slot) {
        if (slot == changed) continue;
        EXPECT_EQ(after.revisions[size_t(slot)], marks.revisions[size_t(slot)]) << slot;
    }
    EXPECT_EQ(after.common, marks.common);
    if (changed == p.middle || changed == p.top) {
        EXPECT_EQ(after.below, marks.below) << "rebuilt below";
    }
    if (changed == p.middle || changed == p.bottom) {
        EXPECT_EQ(after.above, marks.above) << "rebuilt above";
    }

    QRegion painted;
    for (const QRegion& region : log.regions)
        painted = painted.united(region);
    EXPECT_TRUE(QRegion(limit).contains(painted.boundingRect()) || painted.isEmpty())
        << painted.boundingRect().x() << "," << painted.boundingRect().y() << " "
        << painted.boundingRect().width() << "x" << painted.boundingRect().height();

    // What the view shows now: the whole paint before with the painted parts painted again.
    Surface shown = before;
    for (const QRect& rect : painted)
        RepaintPart(view, shown, rect);
    p.t.doc.SetRedraw(true); // every layer composited afresh
    const Surface whole = paintAll(view);
    for (int y = 0; y < whole.Height(); ++y)
        for (int x = 0; x < whole.Width(); ++x)
            ASSERT_EQ(shown.Pixel(x, y), whole.Pixel(x, y)) << x << "," << y;
}

// Types into an edit of a dialog beside the view as a user does, without moving the
// keyboard focus between windows: the view repaints itself whole when it loses or gains it.
void typeInto(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The dialog takes the keyboard focus from the view before the steps, as a click into it
// does: the view repaints itself whole when it loses the focus.
void focusDialog(QWidget& dialog, QWidget* field = nullptr) {
    dialog.activateWindow();
    (void)QTest::qWaitForWindowActive(&dialog);
    if (field) field->setFocus();
    QTest::qWait(20);
}

bool layerShowsCommitted(PreviewView& p, int slot) {
    return LayerIsCommitted(p.t.doc, slot);
}

TEST(DialogPreviewOnView, AdjustmentPreviewsAndTheirCancelRepaintOnlyTheCurrentLayer) {
    struct Case {
        std::string name;
        std::function<void(PreviewView&)> run;
    };
    const Case cases[] = {
        {"colour balance and saturation",
         [](PreviewView& p) {
             CDlg_RGBColor dialog(p.t.frame, p.t.frame, p.t.frame.prompter, QApplication::font(),
                                  QApplication::font());
             dialog.OnInitDialog();
             dialog.show();
             expectLayerOnlyStep(p, p.middle,
                                 [&] { typeInto(dialog.Edit(CDlg_RGBColor::kRedField), "50"); });
             EXPECT_FALSE(layerShowsCommitted(p, p.middle));
             expectLayerOnlyStep(p, p.middle, [&] {
                 typeInto(dialog.Edit(CDlg_RGBColor::kSaturationField), "-40");
             });
             expectLayerOnlyStep(p, p.middle, [&] { dialog.reject(); });
         }},
        {"brightness and contrast",
         [](PreviewView& p) {
             CDlg_BrigCont dialog(p.t.frame, p.t.frame, QApplication::font(), QApplication::font());
             dialog.OnInitDialog();
             dialog.show();
             focusDialog(dialog, dialog.Edit(false));
             expectLayerOnlyStep(p, p.middle, [&] { typeInto(dialog.Edit(false), "30"); });
             EXPECT_FALSE(layerShowsCommitted(p, p.middle));
             expectLayerOnlyStep(p, p.middle, [&] { typeInto(dialog.Edit(true), "-90"); });
             expectLayerOnlyStep(p, p.middle, [&] { dialog.reject(); });
         }},
        {"levels",
         [](PreviewView& p) {
             CDlg_Histogram dialog(p.t.frame, p.t.frame, QApplication::font(),
                                   QApplication::font());
             dialog.OnInitDialog();
             dialog.show();
             focusDialog(dialog);
             expectLayerOnlyStep(p, p.middle, [&] {
                 QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(10 + 60, 150));
                 QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(10 + 60, 150));
             });
             EXPECT_FALSE(layerShowsCommitted(p, p.middle));
             expectLayerOnlyStep(p, p.middle, [&] { dialog.reject(); });
         }},
        {"layer shadow",
         [](PreviewView& p) {
             p.layer(p.middle).shadowSize = 3;
             CDlg_LayerEffect dialog(
                 {.placement = p.t.frame, .windows = p.t.frame, .answers = p.t.frame},
                 QApplication::font());
             dialog.OnInitDialog();
             dialog.show();
             focusDialog(dialog);
             expectLayerOnlyStep(p, p.middle, [&] { dialog.OnPreview(); });
             EXPECT_GT(p.layer(p.middle).shadowSize, 0);
             expectLayerOnlyStep(p, p.middle, [&] { dialog.reject(); });
             EXPECT_EQ(p.layer(p.middle).shadowSize, 0);
         }},
        {"effect",
         [](PreviewView& p) {
             expectLayerOnlyStep(p, p.middle, [&] {
                 p.t.doc.RestorePreviewFromCommitted(p.middle);
                 ASSERT_TRUE(ApplyNamedFilter(p.t.doc, u"흐리게", 6, 0, 0));
             });
             expectLayerOnlyStep(p, p.middle,
                                 [&] { p.t.doc.RestorePreviewFromCommitted(p.middle); });
         }},
        {"stretch and squeeze",
         [](PreviewView& p) {
             p.t.frame.dialogs.stretchPanel = DialogServices::StretchPanelValues{20, 16, 1.0};
             p.t.frame.m_nStretchMode = 0;
             expectLayerOnlyStep(p, p.middle, [&] { p.t.doc.StretchShrinkAt(Point{24, 18}); });
             EXPECT_FALSE(layerShowsCommitted(p, p.middle));
             expectLayerOnlyStep(p, p.middle, [&] {
                 p.t.doc.RestorePreviewLayer(p.middle, DocumentFixture::PreviewBase(p.t.doc));
             });
             EXPECT_TRUE(layerShowsCommitted(p, p.middle));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewView p;
        c.run(p);
        EXPECT_TRUE(layerShowsCommitted(p, p.middle));
    }
}

// The channel viewer puts its picture into the background layer below the current one:
// only the fold of the layers below is made again.
TEST(DialogPreviewOnView, AChannelPictureRepaintsOnlyTheBackgroundLayer) {
    PreviewView p;
    ChannelPictures pictures;
    ASSERT_TRUE(p.t.doc.MakeChannelPictures(pictures));
    for (int row : {1, 2, 0}) {
        SCOPED_TRACE(row);
        expectLayerOnlyStep(p, p.bottom, [&] { p.t.doc.PutChannelPicture(pictures, row); });
    }
    EXPECT_TRUE(pictures.slotWritten);
}

// From its second preview on, a photo frame repaints only its own layer; the first one
// adds that layer, and Cancel takes it out again.
TEST(DialogPreviewOnView, APhotoFramesSecondPreviewRepaintsOnlyItsLayer) {
    PreviewView p;
    const Surface start = paintAll(p.view());
    p.t.frame.dialogs.onImageFrame = [&p](CVemoDoc& doc) {
        ASSERT_TRUE(
            doc.PaintImageFrameLayer(MakeColorRef(200, 30, 30), MakeColorRef(20, 20, 200), 1, 4));
        QApplication::processEvents();
        const int frameLayer = doc.CurLayer();
        ASSERT_NE(frameLayer, p.middle);
        for (int kind : {2, 3})
            expectLayerOnlyStep(p, frameLayer, [&] {
                ASSERT_TRUE(doc.PaintImageFrameLayer(MakeColorRef(30, 200, 30),
                                                     MakeColorRef(90, 20, 20), kind, 6));
            });
    };
    p.t.frame.dialogs.accept = false;
    p.t.doc.OnInsertPhotoFrame();
    QApplication::processEvents();
    EXPECT_EQ(p.t.doc.CurLayer(), p.middle);
    p.t.doc.SetRedraw(true);
    const Surface after = paintAll(p.view());
    for (int y = 0; y < after.Height(); ++y)
        for (int x = 0; x < after.Width(); ++x)
            ASSERT_EQ(after.Pixel(x, y), start.Pixel(x, y)) << x << "," << y;
}

} // namespace
