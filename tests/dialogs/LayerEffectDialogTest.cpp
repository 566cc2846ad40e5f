/*
 * Tests the layer shadow dialog in two ways. LayerEffectBox builds it directly over an open
 * document, so a test can read its fields and supply the colour answer, while the last tests go
 * through OnLayerShadow and cover the undo step, the saved file and Cancel. With the box, layer
 * and frame values are set before open(), since the controls are loaded there. Preview, the end of
 * a dial drag and OK then write the controls' values into the layer, where the assertions read
 * them.
 */
#include "AdjustTestSupport.h"

#include "TestSupport.h"
#include "dialogs/LayerEffectDialog.h"
#include "platform/Utf.h"
#include "res/DialogIds.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace LayerEffectId = DialogId::LayerEffect;

// The dialog is given the fixture's frame, so t is declared above it and outlives it. The colour
// callback captures this, so a box must stay where it was built.
struct LayerEffectBox {
    explicit LayerEffectBox(int width = 40, int height = 30)
        : t({{width, height}}),
          dialog({.placement = t.frame, .windows = t.frame, .answers = t.frame},
                 QApplication::font()) {
        // Stands in for the colour dialog: it notes the colour it was opened on and returns the
        // answer the test has set. An answer left empty means no colour was chosen.
        dialog.m_chooseColour = [this](ColorRef seed) -> std::optional<ColorRef> {
            seeds.push_back(seed);
            return answer;
        };
    }
    // Stored shadow values are read during OnInitDialog, so a test changes the layer before this
    // call.
    void open() {
        dialog.OnInitDialog();
        dialog.show();
    }
    CVemoDoc& doc() { return *t.docs[0]; }
    // Gives a writable record straight from the document's state, so a test can plant values
    // without recording a history step.
    LayerRecord& layer() { return DocumentFixture::State(doc()).layers[doc().CurLayer()]; }
    QLineEdit* edit(int id) { return dialog.Edit(id); }
    // Controls carry their numeric id as object name, and "1" is the OK button.
    void ok() { QTest::mouseClick(dialog.findChild<CShadeButton*>("1"), Qt::LeftButton); }

    OpenDocuments t;
    CDlg_LayerEffect dialog;
    std::optional<ColorRef> answer;
    std::vector<ColorRef> seeds;
};

TEST(LayerEffectDialog, OpensWithTheStoredShadowOrTheDefaults) {
    LayerEffectBox stored;
    stored.layer().shadowSize = 12;
    stored.layer().shadowStrength = 40;
    stored.layer().shadowSoftness = 20;
    stored.layer().shadowAngle = 90;
    stored.open();
    EXPECT_EQ(stored.edit(LayerEffectId::kSize)->text(), "12");
    EXPECT_EQ(stored.edit(LayerEffectId::kOpacity)->text(), "40");
    EXPECT_EQ(stored.edit(LayerEffectId::kSpread)->text(), "20");
    EXPECT_EQ(stored.edit(LayerEffectId::kAngle)->text(), "90.0");
    EXPECT_EQ(stored.dialog.Slider(LayerEffectId::kSizeSlider)->value(), 12);
    EXPECT_EQ(stored.dialog.Slider(LayerEffectId::kOpacitySlider)->value(), 40);
    // The needle's tip lies 25 pixels from the centre (50, 150), turning anticlockwise: 90 degrees
    // points up to (50, 125), and 0 points right to (75, 150).
    EXPECT_EQ(stored.dialog.m_ptNeedle, QPoint(50, 125));
    EXPECT_EQ(stored.dialog.windowTitle(), "  레이어에 그림자 효과 주기");

    LayerEffectBox none;
    // The size decides whether a shadow is stored. It is 0 here, so the strength of 33 is ignored
    // and the default of 70 is shown.
    none.layer().shadowStrength = 33;
    none.open();
    EXPECT_EQ(none.edit(LayerEffectId::kSize)->text(), "3");
    EXPECT_EQ(none.edit(LayerEffectId::kOpacity)->text(), "70");
    EXPECT_EQ(none.edit(LayerEffectId::kSpread)->text(), "50");
    EXPECT_EQ(none.edit(LayerEffectId::kAngle)->text(), "0.0");
    EXPECT_EQ(none.dialog.m_ptNeedle, QPoint(75, 150));
}

TEST(LayerEffectDialog, DirectionTextIsHeldWithinAFullTurn) {
    LayerEffectBox d;
    d.open();
    // Numbers past a full turn are held at 359 or -359 and the edit is rewritten to match. Text
    // that gives no usable number counts as 0 and is left as typed, as is a value already in
    // range.
    struct Case {
        const char* typed;
        double angle;
        const char* shown;
    } cases[] = {{"400", 359, "359"}, {"-500", -359, "-359"}, {"45.5", 45.5, "45.5"},
                 {"abc", 0, "abc"},   {"inf", 0, "inf"},
                 // Past the double range it is held as the rotation window holds it.
                 {"1e999", 359, "359"}, {"-1e999", -359, "-359"}, {"1e-999", 0, "1e-999"}};
    for (const Case& c : cases) {
        d.edit(LayerEffectId::kAngle)->setText(c.typed);
        // Applied by hand, as setText only fills the edit.
        d.dialog.ApplyAngleText();
        EXPECT_DOUBLE_EQ(d.dialog.m_dAngle, c.angle) << c.typed;
        EXPECT_EQ(d.edit(LayerEffectId::kAngle)->text(), c.shown) << c.typed;
    }
}

TEST(LayerEffectDialog, SpinStepsWrapAroundTheTurn) {
    LayerEffectBox d;
    d.open();
    // 0 lowered comes round to 359 and 360 raised gives 361 - 360 = 1, while 359 raised stays at
    // 359. The fraction of 10.9 is lost, so one step down gives 9, and a number too big for 32
    // bits still ends at 359.
    struct Case {
        const char* from;
        bool upper; // the upper arrow reports -1 and raises the direction
        double angle;
    } cases[] = {{"359", true, 359},
                 {"0", false, 359},
                 {"360", true, 1},
                 {"10.9", false, 9},
                 {"99999999999", true, 359}};
    for (const Case& c : cases) {
        d.edit(LayerEffectId::kAngle)->setText(c.from);
        QTest::mouseClick(d.dialog.AngleSpin()->Arrow(c.upper), Qt::LeftButton);
        EXPECT_DOUBLE_EQ(d.dialog.m_dAngle, c.angle) << c.from;
    }
}

TEST(LayerEffectDialog, DragOnTheBackgroundTurnsTheNeedleAndTheReleasePreviews) {
    LayerEffectBox d;
    d.open();
    QTest::mousePress(&d.dialog, Qt::LeftButton, {}, QPoint(20, 150));
    // Built by hand to match a real drag: a move names no button of its own but reports the left
    // one as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 150), d.dialog.mapToGlobal(QPointF(20, 150)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&d.dialog, &move);
    QTest::mouseRelease(&d.dialog, Qt::LeftButton, {}, QPoint(20, 150));
    // The point lies straight left of the dial's centre, and the direction there reads 179, not
    // 180.
    EXPECT_EQ(d.edit(LayerEffectId::kAngle)->text(), "179.0");
    EXPECT_FALSE(d.dialog.m_bDialDrag);
    // No button was clicked, so the release alone wrote the layer. The default size of 3 went with
    // the angle, which shows that the preview takes the other controls along.
    EXPECT_EQ(d.layer().shadowAngle, 179);
    EXPECT_EQ(d.layer().shadowSize, 3);
}

TEST(LayerEffectDialog, ASwatchPressAsksForTheColourAndStartsNoDrag) {
    LayerEffectBox d;
    // The frame's remembered colour is what the colour dialog must open on.
    d.t.frame.m_crShadow = 0x123456;
    d.answer = 0x0000FF; // RGB 255, 0, 0
    // An active selection has a blinking outline, without which there would be no timer to stop
    // and restart.
    d.doc().SetSelectionActive(true);
    d.open();
    QTest::mousePress(&d.dialog, Qt::LeftButton, {}, QPoint(70, 100));
    EXPECT_EQ(d.seeds, std::vector<ColorRef>{0x123456});
    // The outline's blink pauses for the colour dialog and comes back at 100 ms.
    EXPECT_EQ(d.t.views[0]->killedTimers, std::vector<int>{1});
    EXPECT_EQ(d.t.views[0]->timers, (std::vector<std::pair<int, int>>{{1, 100}}));
    EXPECT_EQ(d.dialog.m_crShadow, 0x0000FFu);
    EXPECT_FALSE(d.dialog.m_bDialDrag);
    const QString before = d.edit(LayerEffectId::kAngle)->text();
    // No button is held in this move, so a dial that had wrongly started on the swatch press would
    // show itself by a changed angle.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 150), d.dialog.mapToGlobal(QPointF(20, 150)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&d.dialog, &move);
    EXPECT_EQ(d.edit(LayerEffectId::kAngle)->text(), before);
    // OK keeps the colour in the layer's own order and for the next opening.
    d.ok();
    // ColorRef keeps red in the low byte and the layer keeps it in the third, so 0x0000FF turns
    // into 0xFF0000. The frame keeps the ColorRef order.
    EXPECT_EQ(d.layer().shadowColour, 0x00FF0000u);
    EXPECT_EQ(d.t.frame.m_crShadow, 0x0000FFu);
}

TEST(LayerEffectDialog, OkTakesTheTypedDirectionAndRemoveWritesOnlyTheSize) {
    LayerEffectBox d;
    d.layer().shadowSize = 12;
    d.layer().shadowStrength = 40;
    d.layer().shadowSoftness = 20;
    d.layer().shadowAngle = 90;
    d.open();
    // OK follows at once, with no preview in between, so it has to read the edit itself.
    TypeInto(d.edit(LayerEffectId::kAngle), "45");
    d.ok();
    EXPECT_EQ(d.layer().shadowAngle, 45);
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);

    LayerEffectBox r;
    r.layer().shadowSize = 12;
    r.layer().shadowStrength = 40;
    r.layer().shadowAngle = 90;
    r.t.frame.m_crShadow = 0x445566;
    r.open();
    // This typed 90 must be dropped: with the remove box checked, OK sets the size to 0 and leaves
    // the stored strength of 40.
    TypeInto(r.edit(LayerEffectId::kOpacity), "90");
    QTest::mouseClick(r.dialog.findChild<QCheckBox*>(QString::number(LayerEffectId::kRemove)),
                      Qt::LeftButton);
    EXPECT_TRUE(r.dialog.m_bRemove);
    r.ok();
    EXPECT_EQ(r.layer().shadowSize, 0);
    EXPECT_EQ(r.layer().shadowStrength, 40);
    EXPECT_EQ(r.layer().shadowAngle, 90);
    // Removing the shadow leaves the remembered colour alone too.
    EXPECT_EQ(r.t.frame.m_crShadow, 0x445566u);
}

TEST(LayerEffectDialog, TypedValuesArePulledIntoTheirRangesAndShown) {
    LayerEffectBox d;
    d.open();
    // Each value lies outside its range: 300 drops to the top size of 20, 0 rises to the lowest
    // opacity of 1, and -5 rises to the lowest spread of 0.
    TypeInto(d.edit(LayerEffectId::kSize), "300");
    TypeInto(d.edit(LayerEffectId::kOpacity), "0");
    TypeInto(d.edit(LayerEffectId::kSpread), "-5");
    QTest::mouseClick(d.dialog.findChild<CShadeButton*>(QString::number(LayerEffectId::kPreview)),
                      Qt::LeftButton);
    EXPECT_EQ(d.layer().shadowSize, 20);
    EXPECT_EQ(d.layer().shadowStrength, 1);
    EXPECT_EQ(d.layer().shadowSoftness, 0);
    EXPECT_EQ(d.edit(LayerEffectId::kSize)->text(), "20");
    EXPECT_EQ(d.edit(LayerEffectId::kOpacity)->text(), "1");
    EXPECT_EQ(d.edit(LayerEffectId::kSpread)->text(), "0");
}

TEST(LayerEffectDialog, CommandRecordsOneStepThatSurvivesUndoAndTheNativeFile) {
    OpenDocuments t({{40, 30}});
    CVemoDoc& doc = *t.docs[0];
    const int layer = doc.CurLayer();
    OnNextDialog([](QWidget* modal) {
        TypeInto(ControlById<QLineEdit>(modal, LayerEffectId::kSize), "300");
        TypeInto(ControlById<QLineEdit>(modal, LayerEffectId::kSpread), "300");
        QTest::mouseClick(ControlById<CShadeButton>(modal, DialogId::kOk), Qt::LeftButton);
    });
    doc.OnLayerShadow();
    ASSERT_EQ(doc.History().Position(), 1);
    EXPECT_EQ(doc.StepName(1), u"레이어효과(그림자)");
    EXPECT_EQ(doc.State().layers[layer].shadowSize, 20);
    // The spread has its own upper end: 300 becomes 99, not 20 as for the size.
    EXPECT_EQ(doc.State().layers[layer].shadowSoftness, 99);

    // A second step on top, so that the undo returns to the state recorded with the shadow and
    // shows whether that state holds it.
    doc.OnInvertColors();
    ASSERT_EQ(doc.History().Position(), 2);
    ASSERT_TRUE(doc.OnEditUndo());
    EXPECT_EQ(doc.State().layers[layer].shadowSize, 20);
    EXPECT_EQ(doc.State().layers[layer].shadowSoftness, 99);

    ScratchDir dir;
    const std::u16string path = Utf8ToUtf16(dir.File("shadow.vqd"));
    ASSERT_TRUE(doc.SaveToFile(path));
    CVemoDoc reopened(t.frame.DocumentRoles());
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    // The reopened document is asked for its own head layer, as the index from the first document
    // need not apply to it.
    const LayerRecord& r = reopened.State().layers[reopened.HeadLayer()];
    EXPECT_EQ(r.shadowSize, 20);
    EXPECT_EQ(r.shadowSoftness, 99);
}

// Through the command, a layer that never had a shadow opens on a small one that shows.
TEST(LayerEffectDialog, TheCommandOpensALayerWithoutAShadowOnAVisibleSmallOne) {
    OpenDocuments t({{40, 30}});
    CVemoDoc& doc = *t.docs[0];
    // Makes sure the layer really starts without a shadow, or the defaults below would prove
    // nothing.
    ASSERT_EQ(doc.State().layers[doc.CurLayer()].shadowSize, 0);
    std::vector<QString> shown;
    OnNextDialog([&shown](QWidget* modal) {
        for (int id : {LayerEffectId::kSize, LayerEffectId::kOpacity, LayerEffectId::kSpread,
                       LayerEffectId::kAngle})
            shown.push_back(ControlById<QLineEdit>(modal, id)->text());
        QTest::mouseClick(ControlById<CShadeButton>(modal, DialogId::kCancel), Qt::LeftButton);
    });
    doc.OnLayerShadow();
    EXPECT_EQ(shown, (std::vector<QString>{"3", "70", "50", "0.0"}));
}

TEST(LayerEffectDialog, CommandCancelBringsBackTheCommittedLayer) {
    OpenDocuments t({{40, 30}});
    CVemoDoc& doc = *t.docs[0];
    OnNextDialog([](QWidget* modal) {
        // The preview puts size 9 into the layer before Cancel, so there is something to take
        // back. Afterwards the layer must match its committed state, with no step recorded.
        TypeInto(ControlById<QLineEdit>(modal, LayerEffectId::kSize), "9");
        QTest::mouseClick(ControlById<CShadeButton>(modal, LayerEffectId::kPreview),
                          Qt::LeftButton);
        QTest::mouseClick(ControlById<CShadeButton>(modal, DialogId::kCancel), Qt::LeftButton);
    });
    doc.OnLayerShadow();
    EXPECT_EQ(doc.History().Position(), 0);
    EXPECT_TRUE(LayerIsCommitted(doc, doc.CurLayer()));
}

} // namespace
