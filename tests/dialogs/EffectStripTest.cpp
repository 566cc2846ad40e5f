/*
 * Checks the filter strip in two settings. The first tests put it over a runner that only logs
 * requests, so that layout, values and the order of calls can be compared as text; the later ones
 * open it through a document's commands and compare layer bytes and history. There the script must
 * be queued before the command is called, because the command returns only once the strip has
 * closed. Stored value, edit text and slider are checked together, since typing, releasing the
 * slider, changing the mode and running each have to keep them in step.
 */
#include "DocumentFakes.h"
#include "QtTestApp.h"
#include "TestSupport.h"

#include "dialogs/EffectStrip.h"
#include "dialogs/ProgramDialogs.h"
#include "document/FilterTable.h"
#include "platform/qt/QtText.h"
#include "shell/qt/ShadeButton.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

namespace {

// Records what the strip asks of the document, in order.
class RecordingRunner : public FilterRunner {
public:
    // Read at each request, so a test may change it while the strip is already up.
    bool canRun = true;
    bool hasView = true;
    // One log for restores, progress and runs together, so that comparing the whole list also
    // checks their order.
    QStringList calls;
    bool CanRun() override { return canRun; }
    bool HasActiveView() override { return hasView; }
    void RestoreCommitted(bool everyLayer) override {
        calls << (everyLayer ? QStringLiteral("restore all") : QStringLiteral("restore"));
    }
    void SetProgress(int percent) override { calls << QStringLiteral("progress %1").arg(percent); }
    // Reports success without filtering anything. The text ends in " wait" only if an override
    // cursor is set at the moment of the call, which is how the tests see that the wait cursor
    // covers the run itself and not just the time around it.
    bool Run(const FilterEntry& filter, int a, int b, int c) override {
        ran.push_back(&filter);
        calls << QStringLiteral("run %1 %2 %3 %4%5")
                     .arg(ToQString(filter.name))
                     .arg(a)
                     .arg(b)
                     .arg(c)
                     .arg(QGuiApplication::overrideCursor() ? " wait" : "");
        return true;
    }
    QStringList runs() const { return calls.filter(QRegularExpression("^run ")); }
    // Addresses, not copies: a test can check that the very row it handed over came back. The rows
    // must outlive the runner's use of them.
    std::vector<const FilterEntry*> ran;
};

struct Strip {
    // The filter and the mode have to be set before OnInitDialog, which fills the controls from
    // them. The 77 is the top that the layout test expects back in the strip's geometry.
    explicit Strip(const QString& name, const QString& mode = QString()) : dialog(runner, 77) {
        dialog.SetFilter(FindFilter(ToU16String(name)));
        dialog.m_strMode = mode;
        dialog.OnInitDialog();
        dialog.show();
    }
    // Selecting all first makes the keys replace the old text. They arrive one by one, so "200"
    // passes through 2 and 20, and the strip has to cope with each.
    void type(int group, const QString& text) {
        QLineEdit* edit = dialog.m_editValue[size_t(group)];
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    void run() { dialog.m_btnRun->click(); }
    // Members are built in this order: Qt needs its application before the first widget, and the
    // dialog takes the runner, which must therefore come before it and be destroyed after it.
    QApplication& app = TestApplication();
    RecordingRunner runner;
    CDlg_Thrs dialog;
};

TEST(EffectStrip, LayoutFollowsTheFilterName) {
    struct Group {
        QString label; // empty: the group is off
        int value, minimum, maximum, tick;
    };
    struct Row {
        QString name;
        int width;
        std::vector<Group> groups;
        int pageStep;
    };
    const Group off{QString(), 0, 0, 0, 1};
    const std::vector<Row> rows = {
        {"흐리게", 330, {{"흐림(1‥9)", 4, 1, 9, 1}, off, off}, 1},
        {"윤곽선",
         510,
         {{"추출정도(0‥5)", 0, 0, 5, 1}, {"명암정도(-30‥30)", 0, -30, 30, 3}, off},
         1},
        {"찍어붙이기",
         610,
         {{"윤곽정도(5‥20)", 8, 5, 20, 1},
          {"선분길이(3‥30)", 1, 3, 30, 1},
          {"색상표현(1‥99)", 1, 1, 99, 4}},
         2},
        {"빗방울", 510, {{"크기(0‥99)", 40, 0, 99, 4}, {"빈도(50‥150)", 100, 50, 150, 5}, off}, 10},
        {"렌즈효과", 150, {off, off, off}, 1},
        {"부드럽게B", 150, {off, off, off}, 1},
        {"욕실효과",
         510,
         {{"조정 1(-49‥49)", 0, -49, 49, 4}, {"조정 2(-49‥49)", 0, -49, 49, 4}, off},
         10},
        {"없는효과",
         510,
         {{"조정 1(-49‥49)", 0, -49, 49, 4}, {"조정 2(-49‥49)", 0, -49, 49, 4}, off},
         10},
        {"임계치변환", 330, {{"농도조절(0‥255)", 128, 0, 255, 12}, off, off}, 26},
    };
    // In this table a tick is a twentieth of the range, rounded down but at least 1: 0 to 255
    // gives 255 / 20 = 12, while 1 to 9 gives 8 / 20 = 0 and so 1. The page step follows no such
    // rule here and is compared for the first slider only.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        Strip s(row.name);
        // The width goes with the number of groups in use: 150 for none, 330 for one, 510 for two,
        // 610 for three.
        EXPECT_EQ(s.dialog.geometry(), QRect(575, 77, row.width, 50));
        EXPECT_EQ(s.dialog.m_slider[0]->pageStep(), row.pageStep);
        EXPECT_EQ(s.dialog.m_cbMode->isEnabled(), row.name == "임계치변환");
        int shown = 0;
        for (size_t k = 0; k < 3; ++k) {
            const Group& g = row.groups[k];
            const bool on = !g.label.isEmpty();
            EXPECT_EQ(s.dialog.m_editValue[k]->isEnabled(), on) << k;
            EXPECT_EQ(s.dialog.m_slider[k]->isEnabled(), on) << k;
            if (!s.dialog.m_slider[k]->isHidden()) ++shown;
            if (!on) continue;
            EXPECT_EQ(s.dialog.m_stLabel[k]->text(), g.label);
            EXPECT_EQ(s.dialog.m_nValue[k], g.value);
            EXPECT_EQ(s.dialog.m_editValue[k]->text(), QString::number(g.value));
            EXPECT_EQ(s.dialog.m_slider[k]->minimum(), g.minimum);
            EXPECT_EQ(s.dialog.m_slider[k]->maximum(), g.maximum);
            // The stored value and the edit may start outside the range, but a slider can't: the
            // second group of "찍어붙이기" holds 1 in a range of 3 to 30, so its slider stands at 3.
            EXPECT_EQ(s.dialog.m_slider[k]->value(), std::clamp(g.value, g.minimum, g.maximum));
            EXPECT_EQ(s.dialog.m_slider[k]->tickInterval(), g.tick);
        }
        // One and two sliders hide the groups they leave out; none shows all three, disabled.
        const int count = int(std::count_if(row.groups.begin(), row.groups.end(),
                                            [](const Group& g) { return !g.label.isEmpty(); }));
        EXPECT_EQ(shown, count == 0 ? 3 : count);
        // Without groups the frame keeps the full 452, but it starts at 145 in a strip 150 wide,
        // so only 5 pixels of it fall inside. That is also why the three disabled sliders can stay
        // shown there.
        const int frameWidth = count == 1 ? 150 : count == 2 ? 310 : 452;
        EXPECT_EQ(s.dialog.m_stFrame->geometry(), QRect(145, 5, frameWidth, 32));
        EXPECT_TRUE(s.runner.calls.isEmpty()) << "opening runs nothing";
    }
}

TEST(EffectStrip, GroupsSitAtTheirPlaces) {
    Strip s("찍어붙이기");
    // The steps are uneven, 150 and then 145, so the places are listed and not computed. Each
    // slider starts where its edit of width 30 ends: 155 + 30 = 185.
    const int edits[3] = {155, 305, 450};
    const int sliders[3] = {185, 335, 480};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(s.dialog.m_editValue[k]->geometry(), QRect(edits[k], 11, 30, 20));
        EXPECT_EQ(s.dialog.m_slider[k]->geometry(), QRect(sliders[k], 9, 100, 8));
        EXPECT_EQ(s.dialog.m_stLabel[k]->geometry(), QRect(sliders[k], 22, 100, 12));
    }
    EXPECT_EQ(s.dialog.m_btnClose->geometry(), QRect(5, 2, 34, 17));
    EXPECT_EQ(s.dialog.m_btnRun->geometry(), QRect(50, 2, 60, 17));
    EXPECT_EQ(s.dialog.m_btnStartImage->geometry(), QRect(115, 10, 23, 30));
    EXPECT_EQ(s.dialog.m_btnClose->text(), "닫기");
    EXPECT_EQ(s.dialog.m_btnRun->text(), "실행");
    EXPECT_TRUE(s.dialog.windowFlags() & Qt::FramelessWindowHint);
}

TEST(EffectStrip, NoActiveViewKeepsTheFirstSliders) {
    RecordingRunner runner;
    // Has to be set before OnInitDialog, so this test can't use Strip, whose constructor already
    // calls it. The row of "흐리게" would give a maximum of 9; the 99 below shows that it was not
    // applied.
    runner.hasView = false;
    TestApplication();
    CDlg_Thrs dialog(runner, 0);
    dialog.SetFilter(FindFilter(u"흐리게"));
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.m_stLabel[0]->text(), "조정값");
    EXPECT_EQ(dialog.m_slider[0]->maximum(), 99);
}

TEST(EffectStrip, TextControlsTakeTheInterfaceFont) {
    RecordingRunner runner;
    TestApplication();
    CDlg_Thrs dialog(runner, 0);
    dialog.SetFilter(FindFilter(u"윤곽선"));
    QFont font(QStringLiteral("Sans"), 13);
    dialog.m_fontUI = font;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.m_cbMode->font().pointSize(), 13);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(dialog.m_editValue[k]->font().pointSize(), 13);
        EXPECT_EQ(dialog.m_stLabel[k]->font().pointSize(), 13);
    }
}

TEST(EffectStrip, ModeChangeResetsSliderOneAndRunsNothing) {
    Strip s("임계치변환", "FS 디더링");
    QComboBox* combo = s.dialog.m_cbMode;
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "FS 디더링");
    EXPECT_EQ(combo->itemText(1), "OR 디더링");
    EXPECT_EQ(combo->itemText(2), "절대변환");
    struct Case {
        int index;
        QString label;
        int value;
    };
    // Each case starts from the mode the one before it left. Typing 200 first makes the reset
    // visible: the last two cases both expect 128, and without the typed value the last would pass
    // even if nothing were reset.
    for (const Case& c : {Case{1, "농도조절(0‥255)", 75}, Case{2, "이진임계치(0‥255)", 128},
                          Case{0, "농도조절(0‥255)", 128}}) {
        s.type(0, "200");
        combo->setCurrentIndex(c.index);
        // QComboBox sends activated only for a user's choice, not for setCurrentIndex, so the test
        // has to send it itself.
        emit combo->activated(c.index);
        EXPECT_EQ(s.dialog.m_strMode, combo->itemText(c.index));
        EXPECT_EQ(s.dialog.m_stLabel[0]->text(), c.label);
        EXPECT_EQ(s.dialog.m_nValue[0], c.value);
        EXPECT_EQ(s.dialog.m_editValue[0]->text(), QString::number(c.value));
        EXPECT_EQ(s.dialog.m_slider[0]->value(), c.value);
    }
    EXPECT_TRUE(s.runner.calls.isEmpty());
}

TEST(EffectStrip, RunRestoresThenRunsTheNameWithItsValues) {
    struct Case {
        QString name, mode, run;
    };
    const std::vector<Case> cases = {
        {"흐리게", "", "run 흐리게 4 0 0 wait"},
        {"윤곽선", "", "run 윤곽선 0 0 0 wait"},
        {"빗방울", "", "run 빗방울 40 100 0 wait"},
        {"영역확장", "", "run 영역확장 30 0 0 wait"},
        // The "선분길이" rows start below their range and run with its bottom.
        {"찍어붙이기", "", "run 찍어붙이기 8 3 1 wait"},
        {"색종이뿌리기", "", "run 색종이뿌리기 10 3 2 wait"},
        {"부드럽게B", "", "run 부드럽게B 0 0 0 wait"},
        {"렌즈효과", "", "run 렌즈효과 0 0 0 wait"},
        {"욕실효과", "", "run 욕실효과 0 0 0 wait"},
        {"임계치변환", "OR 디더링", "run 임계치변환 75 0 0 wait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Strip s(c.name, c.mode);
        s.run();
        // The threshold works on the whole picture, so its restore covers every layer; the other
        // filters bring back just the one.
        const QString restore = c.name == "임계치변환" ? "restore all" : "restore";
        // The restore must come before the run. Otherwise a second run would filter the result of
        // the first instead of the committed picture.
        EXPECT_EQ(s.runner.calls, (QStringList{restore, "progress 0", c.run}));
        // The logged " wait" showed the cursor during the run; here it must be gone again, or the
        // program would keep showing it.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST(EffectStrip, ThresholdRunsWithTheModeIndex) {
    Strip s("임계치변환", "FS 디더링");
    // Index 2 has to arrive twice: as the second number of the run, and through the mode's own
    // starting value, 128, as the first.
    s.dialog.m_cbMode->setCurrentIndex(2);
    emit s.dialog.m_cbMode->activated(2);
    s.run();
    EXPECT_EQ(s.runner.runs(), QStringList{"run 임계치변환 128 2 0 wait"});
}

TEST(EffectStrip, EveryListNameRunsUnderItsOwnName) {
    for (std::u16string_view name : FilterListNames()) {
        Strip s(ToQString(name));
        s.run();
        ASSERT_EQ(s.runner.runs().size(), 1);
        // The space after the name keeps a longer name that begins with the same letters from
        // matching.
        EXPECT_TRUE(s.runner.runs()[0].startsWith("run " + ToQString(name) + " "));
    }
}

TEST(EffectStrip, SliderReleaseAndTypingKeepValueSliderAndEditTogether) {
    Strip s("빗방울");
    QSlider* slider = s.dialog.m_slider[0];
    // As a drag leaves it: the position moved, the value follows on the release.
    slider->setSliderPosition(57);
    EXPECT_EQ(s.dialog.m_nValue[0], 40);
    // A release with no press before it is enough to make the strip take over the position. The y
    // of 4 is the middle of a slider 8 pixels high.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, 4));
    EXPECT_EQ(slider->value(), 57);
    EXPECT_EQ(s.dialog.m_nValue[0], slider->value());
    EXPECT_EQ(s.dialog.m_editValue[0]->text(), QString::number(slider->value()));

    // No Return is sent and the focus isn't moved: the value has to follow the typing itself.
    s.type(1, "77");
    EXPECT_EQ(s.dialog.m_nValue[1], 77);
    EXPECT_EQ(s.dialog.m_slider[1]->value(), 77);
    EXPECT_TRUE(s.runner.runs().isEmpty()) << "only the run button runs";
}

TEST(EffectStrip, TypedValuesRunClampedIntoTheSliderRange) {
    struct Case {
        QString name, typed;
        int shown;
        QString run;
    };
    const std::vector<Case> cases = {
        {"흐리게", "12", 12, "run 흐리게 9 0 0 wait"},
        {"흐리게", "-5", -5, "run 흐리게 1 0 0 wait"},
        {"흐리게", "abc", 0, "run 흐리게 1 0 0 wait"},
        {"노이즈제거(A)", "100000", 100000, "run 노이즈제거(A) 7 0 0 wait"},
        {"강조", "99999999999", INT_MAX, "run 강조 50 0 0 wait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name + " " + c.typed).toStdString());
        Strip s(c.name);
        s.type(0, c.typed);
        // Before the run the typed number stands as it is, even outside the range. For "흐리게" a
        // typed 12 stays 12 here; the run then takes 9, the top of 1 to 9, and writes that back
        // into the edit and the stored value.
        EXPECT_EQ(s.dialog.m_nValue[0], c.shown);
        s.run();
        EXPECT_EQ(s.runner.runs(), QStringList{c.run});
        // Takes the first number out of the expected text: splitting "run 흐리게 9 0 0 wait" at the
        // blanks puts 9 at index 2. This holds only for filter names without a blank.
        const int ran = c.run.split(' ')[2].toInt();
        EXPECT_EQ(s.dialog.m_editValue[0]->text(), QString::number(ran));
        EXPECT_EQ(s.dialog.m_nValue[0], ran);
    }
}

TEST(EffectStrip, NothingRunsBeforeAPictureIsOpened) {
    Strip s("흐리게");
    s.runner.canRun = false;
    s.run();
    // The whole log is compared and not just the runs: a refused run must not restore or touch the
    // progress either.
    EXPECT_TRUE(s.runner.calls.isEmpty());
}

TEST(EffectStrip, CloseIsOkEscapeIsCancelStartImageRestores) {
    {
        Strip s("임계치변환", "FS 디더링");
        s.dialog.m_btnStartImage->click();
        EXPECT_EQ(s.runner.calls, QStringList{"restore all"});
        s.dialog.m_btnClose->click();
        EXPECT_EQ(s.dialog.result(), QDialog::Accepted);
        // Closing puts the progress back to 0 as its last request. Only the end of the log is
        // compared because the restore above is still in it.
        EXPECT_EQ(s.runner.calls.last(), "progress 0");
    }
    Strip s("흐리게");
    s.dialog.m_btnStartImage->click();
    EXPECT_EQ(s.runner.calls, QStringList{"restore"});
    QTest::keyClick(&s.dialog, Qt::Key_Escape);
    EXPECT_EQ(s.dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(s.runner.runs().isEmpty());
}

TEST(EffectStrip, EscapeTakesBackWhatTheRunsShowed) {
    for (const QString name : {"흐리게", "임계치변환"}) {
        SCOPED_TRACE(name.toStdString());
        Strip s(name);
        s.run();
        // Drops the restore that the run itself asked for, so that what remains can only come from
        // Escape.
        s.runner.calls.clear();
        QTest::keyClick(&s.dialog, Qt::Key_Escape);
        EXPECT_EQ(s.dialog.result(), QDialog::Rejected);
        EXPECT_EQ(s.runner.calls, QStringList{name == "임계치변환" ? "restore all" : "restore"});
    }
}

// A row the strip is given is the row it asks for and runs, whatever its name.
TEST(EffectStrip, TheRowGivenIsTheRowAskedForAndRun) {
    // A range of 0 to 0 starting at -1 marks a group as off; the test expects its slider to be
    // disabled.
    constexpr FilterSlider kOff{u"미지정", 0, 0, -1};
    // The routine may be null because the recording runner never calls it. The row must outlive
    // the dialog, which is given its address, and so it is declared first.
    const FilterEntry own{
        u"시험용효과", -1, u"시험용효과", FilterAsk::Strip, {{{u"세기", 0, 10, 3}, kOff, kOff}},
        nullptr};
    TestApplication();
    RecordingRunner runner;
    CDlg_Thrs dialog(runner, 0);
    dialog.SetFilter(&own);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.m_strFilterName, "시험용효과");
    EXPECT_EQ(dialog.m_stLabel[0]->text(), "세기(0‥10)");
    EXPECT_EQ(dialog.m_nValue[0], 3);
    EXPECT_FALSE(dialog.m_slider[1]->isEnabled());
    dialog.m_btnRun->click();
    EXPECT_EQ(runner.ran, std::vector<const FilterEntry*>{&own});
    // The groups that are off run as 0, although their row starts them at -1.
    EXPECT_EQ(runner.runs(), QStringList{"run 시험용효과 3 0 0 wait"});
}

TEST(EffectStrip, ParsesEditTextSafely) {
    // Leading blanks and a sign are accepted, reading stops at the first character that isn't a
    // digit, and text without a number gives 0. Numbers beyond the int range stop at its ends
    // instead of wrapping round.
    const std::pair<QString, int> cases[] = {
        {"", 0},
        {"abc", 0},
        {"12", 12},
        {"-7", -7},
        {" 3x", 3},
        {"+4", 4},
        {"2147483647", INT_MAX},
        {"99999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999", INT_MIN},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseEditInt(text), value) << text.toStdString();
}

// ---- On a real document, through the document's filter commands.

using Planes = std::vector<uint8_t>;

// Copies the colour rows and then the alpha into one vector, so it stays valid while the strip
// changes the layer. It holds no place or size; two results tell only about the bytes.
Planes planesOf(const CVemoDoc& doc, int layer) {
    const LayerRecord& r = doc.State().layers[layer];
    Planes bytes(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
    bytes.insert(bytes.end(), r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    return bytes;
}

// Hands out the program's own dialogs, so that the document's commands open the strip itself with
// its modal loop.
class StripFrame : public FakeFrame {
public:
    DialogServices& GetDialogs() override { return program; }
    ProgramDialogs program;
};

struct StripDocument {
    StripDocument() : doc(frame.DocumentRoles()) {
        TestApplication();
        frame.activeView = &view;
        view.document = &doc;
        frame.m_bDocOpened = true;
        EXPECT_TRUE(MakeBlankDocument(doc, frame, 24, 20, 0x808080));
        // Noise, because blurring an even grey would change nothing. The fixed seed gives two
        // documents of this kind equal bytes, and the commit makes the noise the picture that
        // restores go back to.
        PaintNoise(DocumentFixture::State(doc).layers[0], 7);
        doc.CommitLayer(0);
    }
    int addNoiseLayer(uint32_t seed) {
        EXPECT_TRUE(doc.AddLayer(doc.CurLayer()));
        PaintNoise(DocumentFixture::State(doc).layers[doc.CurLayer()], seed);
        doc.CommitLayer(doc.CurLayer());
        return doc.CurLayer();
    }
    // Plays with the strip once it is up, from inside its modal loop.
    void whenOpen(std::function<void(CDlg_Thrs&)> script) {
        // The timer fires once an event loop runs, which is the strip's own, so this must be
        // called before the command. The script is copied, but whatever it captures by reference
        // has to live until the command returns.
        QTimer::singleShot(0, [script] {
            auto* strip = qobject_cast<CDlg_Thrs*>(QApplication::activeModalWidget());
            if (!strip) return; // the test then fails on the modal loop's result
            script(*strip);
        });
    }
    StripFrame frame;
    FakeView view;
    CVemoDoc doc;
};

void typeAndRun(CDlg_Thrs& strip, const QString& value) {
    strip.m_editValue[0]->setText(value);
    strip.m_btnRun->click();
}

TEST(EffectStripOnDocument, EscapeAfterRunsLeavesTheLayerAsItWas) {
    StripDocument t;
    t.frame.filterListText = u"흐리게";
    const Planes before = planesOf(t.doc, 0);
    bool changed = false;
    t.whenOpen([&](CDlg_Thrs& strip) {
        typeAndRun(strip, "3");
        typeAndRun(strip, "9");
        typeAndRun(strip, "5");
        // Compared while the strip is still up. Without this the test would also pass if the runs
        // had done nothing.
        changed = planesOf(t.doc, 0) != before;
        QTest::keyClick(&strip, Qt::Key_Escape);
    });
    t.doc.OnFilterDialog();
    EXPECT_TRUE(changed);
    EXPECT_EQ(planesOf(t.doc, 0), before);
    EXPECT_EQ(t.doc.History().Position(), 0);
}

TEST(EffectStripOnDocument, CloseKeepsTheLastRunAsOneStepNamedAfterTheFilter) {
    StripDocument t;
    t.frame.filterListText = u"흐리게";
    t.whenOpen([](CDlg_Thrs& strip) {
        typeAndRun(strip, "8");
        typeAndRun(strip, "12"); // runs with 9
        strip.m_btnClose->click();
    });
    t.doc.OnFilterDialog();
    ASSERT_EQ(t.doc.History().Position(), 1);
    EXPECT_EQ(t.doc.StepName(1), u"흐리게");

    // One blur by 9 on the same noise must give equal bytes. It would not if the run with 9 had
    // worked on the result of the run with 8.
    StripDocument once;
    once.doc.ApplyBlur(9);
    EXPECT_EQ(planesOf(t.doc, 0), planesOf(once.doc, 0));
}

TEST(EffectStripOnDocument, EveryListNameOpensItsStripAndRecordsItsStep) {
    for (std::u16string_view name : FilterListNames()) {
        SCOPED_TRACE(ToQString(name).toStdString());
        StripDocument t;
        t.frame.filterListText = std::u16string(name);
        QString label;
        t.whenOpen([&label](CDlg_Thrs& strip) {
            // Read inside the script, since the strip is no longer there once the command has
            // returned.
            label = strip.m_stLabel[0]->text();
            strip.m_btnRun->click();
            strip.m_btnClose->click();
        });
        t.doc.OnFilterDialog();
        EXPECT_FALSE(label.isEmpty());
        ASSERT_EQ(t.doc.History().Position(), 1);
        EXPECT_EQ(t.doc.StepName(1), name);
    }
}

TEST(EffectStripOnDocument, CloseWithoutARunStillRecordsAStep) {
    StripDocument t;
    t.frame.filterListText = u"유화";
    const Planes before = planesOf(t.doc, 0);
    t.whenOpen([](CDlg_Thrs& strip) { strip.m_btnClose->click(); });
    t.doc.OnFilterDialog();
    // Closing counts as accepting, so a step is recorded even though the bytes compared below are
    // unchanged.
    ASSERT_EQ(t.doc.History().Position(), 1);
    EXPECT_EQ(t.doc.StepName(1), u"유화");
    EXPECT_EQ(planesOf(t.doc, 0), before);
}

TEST(EffectStripOnDocument, TheStripStaysWholeOnTheScreenFromItsRulesPlace) {
    TestApplication();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Row {
        const char16_t* name;
        int toolWinY;
    };
    // The widest strip, then it and a narrow one at a top near the screen's bottom; every
    // strip starts past the right edge of a screen 800 px wide.
    const Row rows[] = {{u"찍어붙이기", 100},
                        {u"찍어붙이기", screen.bottom() - 10},
                        {u"흐리게", screen.bottom() - 10}};
    for (const Row& row : rows) {
        SCOPED_TRACE(ToQString(row.name).toStdString() + " at " + std::to_string(row.toolWinY));
        StripDocument t;
        t.frame.filterListText = row.name;
        t.frame.m_nToolWinY = row.toolWinY;
        QRect placed;
        t.whenOpen([&placed](CDlg_Thrs& strip) {
            // Taken with the window frame and while the strip is shown, since that is the area
            // that must fit on the screen.
            placed = strip.frameGeometry();
            QTest::keyClick(&strip, Qt::Key_Escape);
        });
        t.doc.OnFilterDialog();
        // Still empty if the script never ran; the check below would then say nothing about the
        // strip.
        ASSERT_FALSE(placed.isEmpty());
        EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y();
    }
}

TEST(EffectStripOnDocument, ThresholdStartImageAndEscapeBringBackEveryLayer) {
    StripDocument t;
    const int top = t.addNoiseLayer(99);
    const Planes bottom = planesOf(t.doc, 0);
    const Planes upper = planesOf(t.doc, top);
    bool restoredBoth = false;
    t.whenOpen([&](CDlg_Thrs& strip) {
        typeAndRun(strip, "100");
        strip.m_btnStartImage->click();
        // Both layers are compared before the next run, which would hide a start image that
        // brought back only one of them.
        restoredBoth = planesOf(t.doc, 0) == bottom && planesOf(t.doc, top) == upper;
        typeAndRun(strip, "60");
        QTest::keyClick(&strip, Qt::Key_Escape);
    });
    t.doc.OnBinaryImage();
    EXPECT_TRUE(restoredBoth);
    EXPECT_EQ(planesOf(t.doc, 0), bottom);
    EXPECT_EQ(planesOf(t.doc, top), upper);
}

} // namespace
