/*
 * Drives the colour-adjust dialog directly through a small fixture, then through its command, on
 * layers painted in one flat colour so that a single pixel tells what a preview did. Typing into a
 * field or letting go of a slider sets a value, marks its kind (balance or saturation) as the last
 * touched and previews that kind. OK keeps the values for the command to apply, while cancel puts
 * the layer back. Pixels read as blue, green, red, so a layer painted 100, 150, 200 reads as {200,
 * 150, 100}.
 */
#include "AdjustTestSupport.h"

#include "dialogs/ColourAdjustDialog.h"
#include "res/DialogIds.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QSlider>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace ColourAdjustId = DialogId::ColourAdjust;
using F = CDlg_RGBColor;

// Holds one 6 x 4 document with its dialog already open. The order of the members matters: t is
// declared before dialog because the dialog's constructor takes t.frame, and it is destroyed after
// it.
struct ColourAdjustBox {
    ColourAdjustBox()
        : t({{6, 4}}),
          dialog(t.frame, t.frame, t.frame.prompter, QApplication::font(), QApplication::font()) {
        PaintCurrentLayer(doc(), 100, 150, 200);
        dialog.OnInitDialog();
        dialog.show();
    }
    CVemoDoc& doc() { return *t.docs[0]; }
    std::vector<uint8_t> pixel() { return LayerPixel(doc(), doc().CurLayer(), 2, 1); }
    // Buttons carry their control id as object name, so "1" finds the OK button by its number.
    void ok() { QTest::mouseClick(dialog.findChild<CShadeButton*>("1"), Qt::LeftButton); }

    OpenDocuments t;
    CDlg_RGBColor dialog;
};

TEST(ColourAdjustDialog, OnlyTheKindTouchedLastIsPreviewedAndTaken) {
    ColourAdjustBox d;
    EXPECT_EQ(d.dialog.Edit(F::kRedField)->text(), "0");
    TypeInto(d.dialog.Edit(F::kRedField), "50");
    // Red is the last byte: 100 + 50 = 150, with blue 200 and green 150 untouched.
    EXPECT_EQ(d.pixel(), (std::vector<uint8_t>{200, 150, 150}));
    EXPECT_EQ(d.dialog.m_nLastKind, F::kBalance);
    TypeInto(d.dialog.Edit(F::kSaturationField), "40");
    EXPECT_EQ(d.dialog.m_nLastKind, F::kSaturation);
    // The red offset is gone from the preview: only the saturation shows.
    CVemoDoc other(d.t.frame.DocumentRoles());
    // A second document of the same size and colour gets the saturation alone, so the expected
    // pixel comes from the document's own routine and not from a number written here.
    ASSERT_TRUE(MakeBlankDocument(other, d.t.frame, 6, 4, 0));
    PaintCurrentLayer(other, 100, 150, 200);
    other.ApplySaturation(40);
    EXPECT_EQ(d.pixel(), LayerPixel(other, other.CurLayer(), 2, 1));
    // The pixel as painted. Without this check the comparison above would also pass if saturation
    // changed nothing at all.
    EXPECT_NE(d.pixel(), (std::vector<uint8_t>{200, 150, 100}));
    d.ok();
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    // The red value survives in the dialog although it is no longer previewed; m_nLastKind tells
    // which of the two kinds counts.
    EXPECT_EQ(d.dialog.m_nRed, 50);
    EXPECT_EQ(d.dialog.m_nSaturation, 40);
    EXPECT_EQ(d.dialog.m_nLastKind, F::kSaturation);
}

TEST(ColourAdjustDialog, StartImageZeroesEveryValueAndEndsOnTheSaturation) {
    ColourAdjustBox d;
    // Both fields belong to the balance, so the last kind is kBalance before the button is
    // pressed, and the later check for kSaturation shows a real change.
    TypeInto(d.dialog.Edit(F::kGreenField), "-30");
    TypeInto(d.dialog.Edit(F::kBlueField), "70");
    // A preview leaves the layer uncommitted. This makes sure there is something for the
    // start-image button to take back.
    ASSERT_FALSE(LayerIsCommitted(d.doc(), d.doc().CurLayer()));
    QTest::mouseClick(
        d.dialog.findChild<CShadeButton*>(QString::number(ColourAdjustId::kStartImage)),
        Qt::LeftButton);
    for (F::Field f : {F::kRedField, F::kGreenField, F::kBlueField, F::kSaturationField})
        EXPECT_EQ(d.dialog.Edit(f)->text(), "0") << f;
    EXPECT_EQ(d.dialog.m_nGreen, 0);
    EXPECT_EQ(d.dialog.m_nBlue, 0);
    EXPECT_EQ(d.dialog.m_nLastKind, F::kSaturation);
    EXPECT_TRUE(LayerIsCommitted(d.doc(), d.doc().CurLayer()));
}

TEST(ColourAdjustDialog, TypedOffsetsBeyondTheSliderAndAtMostFourCharacters) {
    ColourAdjustBox d;
    TypeInto(d.dialog.Edit(F::kRedField), "300");
    // The slider stops at its end while the member keeps the typed 300, so the two may differ and
    // the slider must not be read back as the value.
    EXPECT_EQ(d.dialog.Slider(F::kRedField)->value(), 255);
    EXPECT_EQ(d.dialog.m_nRed, 300);
    // 100 + 300 = 400 is held at 255 and does not wrap round in the byte.
    EXPECT_EQ(d.pixel()[2], 255);
    // The fifth key is dropped by the edit, so the value is 1234 and not a cut-down 12345.
    TypeInto(d.dialog.Edit(F::kGreenField), "12345");
    EXPECT_EQ(d.dialog.Edit(F::kGreenField)->text(), "1234");
    d.ok();
    EXPECT_EQ(d.dialog.m_nGreen, 1234);
}

TEST(ColourAdjustDialog, OkRefusesTextThatIsNoWholeNumber) {
    ColourAdjustBox d;
    // A lone minus sign can be typed, since it begins a negative number, but it is no number yet.
    // OK must catch it.
    TypeInto(d.dialog.Edit(F::kBlueField), "-");
    d.ok();
    ASSERT_EQ(d.t.frame.prompter.messages.size(), 1u);
    EXPECT_EQ(d.t.frame.prompter.messages[0], u"정수를 입력하세요.");
    EXPECT_TRUE(d.dialog.isVisible());
    // 0 is the result a dialog has before it is closed, so OK has not ended it.
    EXPECT_EQ(d.dialog.result(), 0);
}

TEST(ColourAdjustDialog, BalancePreviewsOnATextLayerSayWhyEachTime) {
    ColourAdjustBox d;
    ASSERT_NE(AddTestTextLayer(d.doc()), kNoLayer);
    TypeInto(d.dialog.Edit(F::kRedField), "12");
    EXPECT_EQ(d.t.frame.prompter.messages.size(), 2u); // "1" and "12"
    // Saturation raises no message on the text layer, so the count stays at the two that the red
    // field caused.
    TypeInto(d.dialog.Edit(F::kSaturationField), "5");
    EXPECT_EQ(d.t.frame.prompter.messages.size(), 2u);
}

// A thumb let go at value, as the slider reports a release.
void releaseAt(QSlider* slider, int value) {
    // With the slider marked as down, setValue counts as part of a drag; clearing the mark
    // afterwards is what makes Qt emit sliderReleased.
    slider->setSliderDown(true);
    slider->setValue(value);
    slider->setSliderDown(false);
}

TEST(ColourAdjustDialog, ASliderReleasePreviewsItsValueOnce) {
    // The text layer's refusal, said once a preview, counts the previews.
    struct Case {
        F::Field field;
        const char* typedBefore; // into the field's edit before the release; null: nothing
        int releasedAt;
    };
    const Case cases[] = {
        {F::kRedField, nullptr, 40},   // the edit's text changes and previews
        {F::kBlueField, "20", 20},     // the edit already says so: the release previews
        {F::kGreenField, "15", -30},
    };
    for (const Case& c : cases) {
        ColourAdjustBox d;
        ASSERT_NE(AddTestTextLayer(d.doc()), kNoLayer);
        if (c.typedBefore) TypeInto(d.dialog.Edit(c.field), c.typedBefore);
        // Typing has already raised its own refusals, one for each key. They are dropped so that
        // the count below belongs to the release alone.
        d.t.frame.prompter.messages.clear();
        releaseAt(d.dialog.Slider(c.field), c.releasedAt);
        EXPECT_EQ(d.dialog.Edit(c.field)->text(), QString::number(c.releasedAt)) << c.field;
        EXPECT_EQ(d.t.frame.prompter.messages.size(), 1u) << c.field;
    }
    // On a picture layer the release shows its value.
    ColourAdjustBox d;
    releaseAt(d.dialog.Slider(F::kRedField), 40);
    // 100 + 40 = 140 in the red byte.
    EXPECT_EQ(d.pixel(), (std::vector<uint8_t>{200, 150, 140}));
}

TEST(ColourAdjustDialog, CommandAppliesTheKindToEveryDocumentWithOneStepEach) {
    OpenDocuments t({{4, 4}, {3, 5}});
    for (auto& doc : t.docs)
        PaintCurrentLayer(*doc, 100, 150, 200);
    WholePicture all(t);
    // The action has to be registered before RunColourAdjust, because the command runs its dialog
    // modally and does not return until the dialog is closed.
    OnNextDialog([](QWidget* modal) {
        TypeInto(ControlById<QLineEdit>(modal, ColourAdjustId::kSaturation), "30");
        // Red is typed after the saturation, so the balance is the kind that gets applied and the
        // 30 is left out.
        TypeInto(ControlById<QLineEdit>(modal, ColourAdjustId::kRed), "300");
        ControlById<QCheckBox>(modal, ColourAdjustId::kApplyAll)->setChecked(true);
        QTest::mouseClick(ControlById<CShadeButton>(modal, DialogId::kOk), Qt::LeftButton);
    });
    auto context = all.Context(t);
    RunColourAdjust(context);
    for (auto& doc : t.docs) {
        ASSERT_EQ(doc->History().Position(), 1);
        EXPECT_EQ(doc->StepName(1), u"색상조정");
        // 100 + 300 is held at 255 in red; blue and green keep their painted values, which also
        // shows that no saturation was applied.
        EXPECT_EQ(LayerPixel(*doc, doc->CurLayer(), 0, 0), (std::vector<uint8_t>{200, 150, 255}));
    }
    EXPECT_NE(
        std::find(t.frame.selectedTools.begin(), t.frame.selectedTools.end(), Cmd::kColorAdjust),
        t.frame.selectedTools.end());
}

TEST(ColourAdjustDialog, CommandCancelRestoresTheCommittedLayer) {
    OpenDocuments t({{4, 4}});
    PaintCurrentLayer(*t.docs[0], 100, 150, 200);
    WholePicture all(t);
    OnNextDialog([](QWidget* modal) {
        // The preview asks for green 150 - 99 = 51, so cancel has a changed layer to restore.
        TypeInto(ControlById<QLineEdit>(modal, ColourAdjustId::kGreen), "-99");
        QTest::mouseClick(ControlById<CShadeButton>(modal, ColourAdjustId::kCancelButton),
                          Qt::LeftButton);
    });
    auto context = all.Context(t);
    RunColourAdjust(context);
    EXPECT_TRUE(LayerIsCommitted(*t.docs[0], t.docs[0]->CurLayer()));
    EXPECT_EQ(t.docs[0]->History().Position(), 0);
    // The blink timer stays as the command left it.
    EXPECT_TRUE(t.views[0]->timers.empty());
}

} // namespace
