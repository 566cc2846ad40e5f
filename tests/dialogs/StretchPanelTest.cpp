/*
 * Exercises the stretch and squeeze panel on layers painted with noise, comparing raw layer bytes
 * before and after. The panel binds itself to the current layer when the command opens it; convert
 * then warps the selected box without an undo step, and OK records the step. Start image takes
 * back the warps made since the last opening, while Escape only hides the panel. The tests follow
 * that order and also change the layer or document in between, which the panel has to refuse.
 */
#include "ToolPanelFrame.h"

#include "dialogs/StretchPanel.h"
#include "res/ControlIds.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

namespace StretchId = StretchPanelId;

// The command callback captures this, so a box must stay where it was built and not be copied or
// moved.
struct StretchPanelBox {
    explicit StretchPanelBox(int documents = 1) : docs(documents) {
        panel = docs.Keep(PanelKind::FaceTrans,
                          new CDlg_FaceTrans(
                              {.tools = docs.frame,
                               .placement = docs.frame,
                               .windows = docs.frame,
                               .resources = docs.frame},
                              QFont(), [this](int id) { commands.push_back(id); }, nullptr));
        for (int i = 0; i < documents; ++i) {
            // Noise, because a warp of a plain colour would leave the bytes unchanged; the seed
            // differs for each document so that their layers differ too.
            PaintNoise(docs.Layer(i), uint32_t(7 + i));
            docs.Doc(i).CommitLayer(docs.Doc(i).CurLayer());
        }
    }
    CVemoDoc& doc(int i = 0) { return docs.Doc(i); }
    void open() { doc().OnStretchShrinkPanel(); }
    void select(const Rect& r) { DocumentFixture::Selection(doc()) = r; }
    void click(int id) { QTest::mouseClick(panel->Button(id), Qt::LeftButton); }
    void type(const QString& text) {
        panel->StrengthEdit()->selectAll();
        QTest::keyClicks(panel->StrengthEdit(), text);
    }
    // Counts the steps of the first document even while another one is active.
    int steps() const { return docs.docs[0]->History().Position(); }
    std::vector<std::u16string>& messages() { return docs.frame.prompter.messages; }

    PanelDocuments docs;
    CDlg_FaceTrans* panel;
    std::vector<int> commands;
};

TEST(StretchPanel, RepeatedConvertsRecordOneStepAndStartImageTakesThemBack) {
    StretchPanelBox p;
    const std::vector<uint8_t> opened = LayerColours(p.docs.Layer());
    const int start = p.steps();
    p.open();
    ASSERT_TRUE(p.panel->isVisible());
    EXPECT_EQ(p.panel->m_nLayer, p.doc().CurLayer());
    EXPECT_EQ(p.docs.frame.m_nCurTool, Cmd::kStretchSqueeze);

    // Right and bottom are exclusive, so the box covers columns 10 to 30 and rows 20 to 60, which
    // makes 21 by 41 pixels.
    p.select(Rect{10, 20, 31, 61});
    const int releases = p.docs.views[0]->selectionReleases;
    p.click(StretchId::kConvert);
    EXPECT_EQ(p.panel->m_nBoxWidth, 21);
    EXPECT_EQ(p.panel->m_nBoxHeight, 41);
    const std::vector<uint8_t> once = LayerColours(p.docs.Layer());
    EXPECT_NE(once, opened);
    // The box is centred on (20, 40) of the canvas: rows and columns outside it stay.
    const LayerRecord& r = p.docs.Layer();
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            // Rows are stored bottom up, so the stored row is turned into one counted from the top
            // before it is compared with the box. Only the first byte of each pixel is compared.
            const int top = r.height - 1 - y;
            if (x >= 10 && x <= 30 && top >= 20 && top <= 60) continue;
            const int64_t at = int64_t(y) * r.rowBytes + x * 3;
            ASSERT_EQ(once[size_t(at)], opened[size_t(at)]) << x << "," << top;
        }
    EXPECT_EQ(p.steps(), start) << "convert commits without a step";
    EXPECT_EQ(p.docs.views[0]->selectionReleases, releases + 1) << "the selection goes";

    // The first convert released the selection, so it has to be set again.
    p.select(Rect{10, 20, 31, 61});
    p.click(StretchId::kConvert);
    EXPECT_NE(LayerColours(p.docs.Layer()), once) << "the second warp builds on the first";
    p.click(StretchId::kOk);
    EXPECT_FALSE(p.panel->isVisible());
    EXPECT_EQ(p.steps(), start + 1);
    EXPECT_EQ(p.doc().StepName(p.steps()), u"늘리고쭈구리기");
    EXPECT_EQ(p.docs.frame.m_nCurTool, -1);

    // OK keeps the warps applied: the panel opened again records them at its next OK.
    p.open();
    p.click(StretchId::kOk);
    EXPECT_EQ(p.steps(), start + 2);
    EXPECT_TRUE(p.panel->m_bApplied);

    // A warp taken back by start image: OK records nothing, the layer is as opened.
    const std::vector<uint8_t> recorded = LayerColours(p.docs.Layer());
    // Start image goes back to the layer as it was at this opening, with the warps recorded
    // earlier, so the copy to compare with is taken here.
    p.open();
    p.select(Rect{100, 100, 140, 130});
    p.click(StretchId::kConvert);
    p.click(StretchId::kStartImage);
    EXPECT_EQ(LayerColours(p.docs.Layer()), recorded);
    p.click(StretchId::kOk);
    EXPECT_EQ(p.steps(), start + 2);
}

// Escape undoes neither the pixels nor the pending state, so the document holds a warp without a
// step until the panel is opened again and left through OK.
TEST(StretchPanel, EscapeKeepsTheWarpsForTheNextOk) {
    StretchPanelBox p;
    const int start = p.steps();
    p.open();
    p.select(Rect{10, 20, 31, 61});
    p.click(StretchId::kConvert);
    const std::vector<uint8_t> warped = LayerColours(p.docs.Layer());
    QTest::keyClick(p.panel, Qt::Key_Escape);
    EXPECT_FALSE(p.panel->isVisible());
    EXPECT_EQ(LayerColours(p.docs.Layer()), warped);
    EXPECT_EQ(p.steps(), start);
    p.open();
    // Enter in the strength edit is command 1, OK.
    p.panel->StrengthEdit()->setFocus();
    QTest::keyClick(p.panel->StrengthEdit(), Qt::Key_Return);
    EXPECT_FALSE(p.panel->isVisible());
    EXPECT_EQ(p.steps(), start + 1);
}

TEST(StretchPanel, RefusalsHideThePanelOrLeaveAllAsItWas) {
    StretchPanelBox p;
    p.open();
    p.click(StretchId::kConvert);
    ASSERT_EQ(p.messages().size(), 1u);
    EXPECT_EQ(p.messages()[0], u"영역 선택이 없음");
    EXPECT_TRUE(p.panel->isVisible());

    p.click(StretchId::kSelectArea);
    EXPECT_EQ(p.docs.frame.m_nCurTool, Cmd::kRectSelection);
    EXPECT_EQ(p.messages().size(), 1u);

    // Another layer current: the changed-layer message, and the panel goes.
    ASSERT_TRUE(p.doc().AddLayer(p.doc().CurLayer()));
    p.click(StretchId::kSelectArea);
    ASSERT_EQ(p.messages().size(), 2u);
    EXPECT_EQ(p.messages()[1], u"작업 레이어를 변경되었음.\n\r\n\r다시 하십시요");
    EXPECT_FALSE(p.panel->isVisible());

    ASSERT_NE(AddTestTextLayer(p.doc()), kNoLayer);
    // Opened after the text layer is added, so the changed-layer check has nothing to report and
    // the kind of the layer is what refuses.
    p.open();
    p.click(StretchId::kSelectArea);
    ASSERT_EQ(p.messages().size(), 3u);
    EXPECT_EQ(p.messages()[2], u"현재 일반 레이어 아님 \n\r\n\r다른 레이어 선택후 다시하십시요");
    EXPECT_FALSE(p.panel->isVisible());
}

TEST(StretchPanel, AnotherDocumentIsNeverWarpedOrOverwritten) {
    StretchPanelBox p(2);
    p.open();
    p.select(Rect{10, 20, 31, 61});
    p.click(StretchId::kConvert);
    const int firstSteps = p.steps();

    p.docs.Activate(1);
    const std::vector<uint8_t> other = LayerColours(p.docs.Layer(1));
    const int otherSteps = p.doc(1).History().Position();
    DocumentFixture::Selection(p.doc(1)) = Rect{10, 20, 31, 61};
    for (int id : {StretchId::kStartImage, StretchId::kConvert, StretchId::kSelectArea}) {
        // Shown directly and not by the command, so the panel stays bound to the first document.
        p.panel->show();
        p.messages().clear();
        p.click(id);
        ASSERT_EQ(p.messages().size(), 1u) << id;
        EXPECT_EQ(p.messages()[0], u"작업 레이어를 변경되었음.\n\r\n\r다시 하십시요");
        EXPECT_FALSE(p.panel->isVisible());
        EXPECT_EQ(LayerColours(p.docs.Layer(1)), other) << id;
    }
    p.panel->show();
    p.click(StretchId::kOk);
    // OK must not record the first document's warp as a step of the second.
    EXPECT_EQ(p.doc(1).History().Position(), otherSteps);

    // Back on its own document the warp is still waiting for its step.
    p.docs.Activate(0);
    p.open();
    p.click(StretchId::kOk);
    EXPECT_EQ(p.steps(), firstSteps + 1);
}

TEST(StretchPanel, TheStrengthStepsByATenthWithinItsRange) {
    StretchPanelBox p;
    EXPECT_EQ(p.panel->StrengthEdit()->text(), QStringLiteral("1.0"));
    EXPECT_TRUE(p.panel->StretchBox()->isChecked());
    EXPECT_EQ(p.docs.frame.m_nStretchMode, 0);
    QTest::mouseClick(p.panel->SqueezeBox(), Qt::LeftButton);
    EXPECT_EQ(p.docs.frame.m_nStretchMode, 1);
    EXPECT_FALSE(p.panel->StretchBox()->isChecked());

    struct Case {
        const char* typed;
        bool up;
        const char* shown;
    };
    // An arrow adds or takes 0.1 and the result is then held to 0.0 to 10.0: 9.95 goes to 10.05
    // and shows 10.0. Text that is no number counts as 0, nan included, so one step up shows 0.1;
    // leading spaces are skipped.
    const Case cases[] = {
        {"10.0", true, "10.0"}, {"0.0", false, "0.0"},   {"x", true, "0.1"},
        {"9.95", true, "10.0"}, {"  2.5", false, "2.4"}, {"nan", true, "0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        p.type(QString::fromUtf8(c.typed));
        // The field holds the raw text as typed; the range is applied only when an arrow is used
        // or the value is read.
        EXPECT_EQ(p.panel->m_strStrength, QString::fromUtf8(c.typed));
        QTest::mouseClick(p.panel->StrengthSpin()->Arrow(c.up), Qt::LeftButton);
        EXPECT_EQ(p.panel->StrengthEdit()->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(p.panel->m_strStrength, QString::fromUtf8(c.shown));
    }
}

TEST(StretchPanel, TypedStrengthsReachTheWarpHeldToTheRange) {
    StretchPanelBox p;
    p.open();
    DialogServices& dialogs = p.docs.frame.GetDialogs();
    // A number too large is held to 10 and a negative one to 0, but inf is not taken as a number
    // and gives 0, not the upper end.
    for (auto [typed, strength] :
         {std::pair{"1e300", 10.0}, {"-3", 0.0}, {"inf", 0.0}, {"2.5", 2.5}}) {
        SCOPED_TRACE(typed);
        p.type(QString::fromUtf8(typed));
        const auto values = dialogs.GetStretchPanelValues();
        ASSERT_TRUE(values);
        EXPECT_EQ(values->strength, strength);
    }
    p.type(QStringLiteral("1e300"));
    p.select(Rect{10, 20, 31, 61});
    const std::vector<uint8_t> before = LayerColours(p.docs.Layer());
    p.click(StretchId::kConvert);
    EXPECT_NE(LayerColours(p.docs.Layer()), before);

    p.click(StretchId::kHelp);
    // The list holds help alone, so the convert before it sent nothing through the command
    // callback.
    EXPECT_EQ(p.commands, std::vector<int>{Cmd::kGoWebSite});
}

} // namespace
