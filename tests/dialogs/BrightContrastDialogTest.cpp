/*
 * Drives the brightness and contrast dialog with simulated keys, slider releases and clicks, then
 * reads the layer's pixels, its committed snapshot and the history. The first tests hold the
 * dialog directly over a small one-colour picture; the last two go through the command, which
 * opens the dialog itself, so their input is queued beforehand. Every expected colour is worked
 * out from the committed layer, never from the preview before it.
 */
#include "AdjustTestSupport.h"

#include "dialogs/BrightContrastDialog.h"
#include "res/DialogIds.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

namespace BrightContrastId = DialogId::BrightContrast;

struct Dialog {
    explicit Dialog(std::vector<std::pair<int, int>> sizes = {{6, 4}})
        : t(std::move(sizes)),
          dialog(t.frame, t.frame, QApplication::font(), QApplication::font()) {
        // Painted and committed before the dialog is initialised, so every expected pixel starts
        // from red 100, green 150, blue 200.
        PaintCurrentLayer(doc(), 100, 150, 200);
        dialog.OnInitDialog();
        dialog.show();
    }
    CVemoDoc& doc() { return *t.docs[0]; }
    std::vector<uint8_t> pixel() { return LayerPixel(doc(), doc().CurLayer(), 1, 1); }
    // Previews are counted by the wait cursors the first view has been given; compare differences,
    // since opening the dialog may already have added some.
    int previews() const { return t.views[0]->waitCursors; }

    // Declared before the dialog, which is built on this frame and has to be destroyed before it.
    OpenDocuments t;
    CDlg_BrigCont dialog;
};

TEST(BrightContrastDialog, PreviewsEachChangeFromTheCommittedLayer) {
    Dialog d;
    TypeInto(d.dialog.Edit(false), "20");
    // Typing previews 2 and then 20. Red is 100 + 20 = 120; had the previews piled up it would be
    // 122.
    EXPECT_EQ(d.pixel(), (std::vector<uint8_t>{220, 170, 120})); // blue, green, red
    EXPECT_EQ(d.dialog.m_nBrightness, 20);
    // A contrast of -255 flattens every channel onto 128, then the brightness adds.
    TypeInto(d.dialog.Edit(true), "-255");
    EXPECT_EQ(d.pixel(), (std::vector<uint8_t>{148, 148, 148}));
    // Previews never pile up: brightness back to 0 leaves the contrast alone.
    TypeInto(d.dialog.Edit(false), "0");
    EXPECT_EQ(d.pixel(), (std::vector<uint8_t>{128, 128, 128}));
}

TEST(BrightContrastDialog, ASignAloneSkipsThePreviewAndEachDigitPreviews) {
    Dialog d;
    const int before = d.previews();
    TypeInto(d.dialog.Edit(false), "-");
    // Covers the deletion of the old text as well: neither the emptied edit nor the lone sign may
    // start a preview.
    EXPECT_EQ(d.previews(), before);
    EXPECT_TRUE(LayerIsCommitted(d.doc(), d.doc().CurLayer()));
    // Plain key clicks, because TypeInto would first delete the minus sign already in the edit.
    QTest::keyClicks(d.dialog.Edit(false), "40");
    EXPECT_EQ(d.previews(), before + 2); // "-4" and "-40"
    EXPECT_EQ(d.pixel(), (std::vector<uint8_t>{160, 110, 60}));
}

TEST(BrightContrastDialog, ValuesBeyondTheSliderAreUsedAsTyped) {
    Dialog d;
    TypeInto(d.dialog.Edit(false), "300");
    // The slider stops at its end while the dialog keeps 300, so the two may disagree without
    // either being corrected.
    EXPECT_EQ(d.dialog.Slider(false)->value(), 255);
    EXPECT_EQ(d.dialog.m_nBrightness, 300);
    EXPECT_EQ(d.pixel(), (std::vector<uint8_t>{255, 255, 255}));
    // Four characters at most, so what is previewed is what OK takes.
    TypeInto(d.dialog.Edit(true), "12345");
    EXPECT_EQ(d.dialog.Edit(true)->text(), "1234");
    EXPECT_EQ(d.dialog.m_nContrast, 1234);
}

TEST(BrightContrastDialog, ASliderReleaseWritesItsEditAndPreviews) {
    Dialog d;
    QSlider* slider = d.dialog.Slider(false);
    // As a drag leaves it: the position moved, the value follows on the release.
    slider->setSliderPosition(10);
    // The release is what carries the slider's position into the edit and the preview: 100 + 10
    // gives red 110.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 4));
    EXPECT_EQ(d.dialog.Edit(false)->text(), "10");
    EXPECT_EQ(d.dialog.m_nBrightness, 10);
    EXPECT_EQ(d.pixel(), (std::vector<uint8_t>{210, 160, 110}));
}

TEST(BrightContrastDialog, ZeroAgainAndCancelShowTheCommittedLayer) {
    Dialog d;
    const int layer = d.doc().CurLayer();
    TypeInto(d.dialog.Edit(false), "50");
    // Makes sure the preview really changed the layer; otherwise the equality after typing 0 would
    // prove nothing.
    ASSERT_FALSE(LayerIsCommitted(d.doc(), layer));
    TypeInto(d.dialog.Edit(false), "0");
    EXPECT_TRUE(LayerIsCommitted(d.doc(), layer));
    TypeInto(d.dialog.Edit(true), "-90");
    ASSERT_FALSE(LayerIsCommitted(d.doc(), layer));
    QTest::mouseClick(
        d.dialog.findChild<CShadeButton*>(QString::number(BrightContrastId::kCancelButton)),
        Qt::LeftButton);
    EXPECT_EQ(d.dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(LayerIsCommitted(d.doc(), layer));
}

TEST(BrightContrastDialog, CommandAppliesToEveryDocumentButTheTextLayerOne) {
    OpenDocuments t({{8, 8}, {5, 5}, {7, 3}});
    for (auto& doc : t.docs)
        PaintCurrentLayer(*doc, 100, 150, 200);
    // The text layer is added before the position is noted, so whatever step the addition records
    // is already in textPosition.
    ASSERT_NE(AddTestTextLayer(*t.docs[1]), kNoLayer);
    const int textPosition = t.docs[1]->History().Position();
    WholePicture all(t);
    OnNextDialog([](QWidget* modal) {
        TypeInto(ControlById<QLineEdit>(modal, BrightContrastId::kBrightness), "20");
        ControlById<QCheckBox>(modal, BrightContrastId::kApplyAll)->setChecked(true);
        QTest::mouseClick(ControlById<CShadeButton>(modal, DialogId::kOk), Qt::LeftButton);
    });
    auto context = all.Context(t);
    RunBrightnessContrast(context);
    for (int i : {0, 2}) {
        CVemoDoc& doc = *t.docs[size_t(i)];
        ASSERT_EQ(doc.History().Position(), 1) << i;
        EXPECT_EQ(doc.StepName(1), u"명도·대비 조절");
        EXPECT_EQ(LayerPixel(doc, doc.CurLayer(), 0, 0), (std::vector<uint8_t>{220, 170, 120}));
    }
    EXPECT_EQ(t.docs[1]->History().Position(), textPosition);
    // One message for the whole run, not one for each document.
    EXPECT_EQ(t.frame.prompter.messages.size(), 1u);
}

TEST(BrightContrastDialog, CommandCancelLeavesTheCommittedLayerAndNoStep) {
    OpenDocuments t({{8, 8}});
    PaintCurrentLayer(*t.docs[0], 100, 150, 200);
    WholePicture all(t);
    OnNextDialog([](QWidget* modal) {
        TypeInto(ControlById<QLineEdit>(modal, BrightContrastId::kBrightness), "77");
        // By now 7 and 77 have both been previewed, so Escape has a changed layer to put back.
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    auto context = all.Context(t);
    RunBrightnessContrast(context);
    EXPECT_TRUE(LayerIsCommitted(*t.docs[0], t.docs[0]->CurLayer()));
    EXPECT_EQ(t.docs[0]->History().Position(), 0);
}

} // namespace
