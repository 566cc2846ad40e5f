/*
 * Checks the settings dialog from opening to OK or Escape: values go from the frame into the
 * controls, are changed by simulated input, and come back only when OK accepts them. The Settings
 * fixture fills the frame before OnInitDialog() reads it, then shows the dialog and waits for its
 * window. The same frame collects the messages, so a refused gap shows there while the stored
 * settings stay as they were. A control has to be on the shown page before click() can reach it.
 */
#include "DocumentFakes.h"
#include "QtTestApp.h"

#include "dialogs/DialogControls.h"
#include "dialogs/SettingsDialog.h"
#include "res/DialogIds.h"
#include "res/PanelDialogIds.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <climits>

namespace {

namespace SettingsId = DialogId::Settings;

// The shared range message of integer fields.
const std::u16string kGapMessage = u"0 ~ 40 사이의 정수를 입력하세요.";

// The frame's settings as a test starts them, the grid hidden at a gap of 12.
struct Settings {
    // The sign of the gap carries the grid's visibility: 12 is a shown grid, -12 a hidden one with
    // the same spacing. The three colours differ from each other, so a test can tell which field a
    // palette click has changed.
    explicit Settings(int gap = -12) {
        TestApplication();
        LetClicksThroughStaticLabels(); // the program's rule for its labels
        frame.m_nGridGap = gap;
        frame.m_bShowGrid = gap > 0;
        frame.m_crGrid = 0x123456;
        frame.m_crPathPoint = 0x111111;
        frame.m_crPathLine = 0x222222;
        frame.m_nCursorKind = 0;
        frame.m_nTranspPattern = 3;
        frame.m_nBrowserKind = 1;
        frame.m_bUpdateCheck = 1;
        frame.m_nToolWinY = 77;
        dialog =
            std::make_unique<CDlg_SetEnvironment>(CDlg_SetEnvironment::Roles{.settings = frame,
                                                                             .tools = frame,
                                                                             .placement = frame,
                                                                             .windows = frame,
                                                                             .resources = frame});
        dialog->OnInitDialog();
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    // Controls are found by object name, which is the decimal form of the control id; where two
    // share an id, the type T decides which one is returned.
    template <class T> T* control(int id) const {
        return dialog->findChild<T*>(QString::number(id));
    }
    void page(int index) { dialog->TabBar()->setCurrentIndex(index); }
    // The assertions end only this helper, not the calling test, so a control on a hidden page is
    // reported and left unclicked while the test runs on.
    void click(int id) {
        // The buttons first: the second cursor picture shares its number with a check box.
        QWidget* w = control<QAbstractButton>(id);
        ASSERT_NE(w, nullptr) << id;
        ASSERT_TRUE(w->isVisible()) << id;
        // Near the left edge: a check box takes clicks on its box and caption only.
        QTest::mouseClick(w, Qt::LeftButton, {},
                          QPoint(std::min(8, w->width() / 2), w->height() / 2));
    }
    void typeGap(const QString& text) {
        QLineEdit* edit = dialog->GapEdit();
        edit->selectAll();
        // keyClicks() with an empty text sends no key, so Delete has to remove the old text first;
        // otherwise the empty case would leave the old gap in the edit.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QCoreApplication::processEvents(); // the queued messages
    }
    void ok() { QTest::mouseClick(control<CShadeButton>(DialogId::kOk), Qt::LeftButton); }

    // Declared before the dialog and so destroyed after it, because the dialog works on this
    // frame.
    FakeFrame frame;
    std::unique_ptr<CDlg_SetEnvironment> dialog;
};

TEST(SettingsDialog, OpensFramelessAtTheToolPlaceOnPageZero) {
    Settings s;
    EXPECT_TRUE(s.dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(s.dialog->geometry(), QRect(9, 77, 450, 250));
    EXPECT_EQ(s.dialog->windowTitle(), QStringLiteral("      환경 설정"));
    ASSERT_EQ(s.dialog->TabBar()->count(), 5);
    EXPECT_EQ(s.dialog->TabBar()->tabText(4), QStringLiteral("파일보기창"));
    EXPECT_EQ(s.dialog->GapEdit()->text(), QStringLiteral("12"));
    EXPECT_TRUE(s.control<QCheckBox>(SettingsId::kFirstCursorBox)->isChecked());
    EXPECT_TRUE(s.control<QCheckBox>(SettingsId::kPathPointTarget)->isChecked());
}

TEST(SettingsDialog, EachPageShowsExactlyItsControls) {
    Settings s;
    const auto all = s.dialog->findChildren<QWidget*>();
    for (int page = 0; page < CDlg_SetEnvironment::kPages; ++page) {
        s.page(page);
        const auto& mine = s.dialog->PageControls(page);
        for (QWidget* w : all) {
            // Only direct children are compared with the page lists; the inner parts of a control
            // are shown and hidden with their parent.
            if (w->parentWidget() != s.dialog.get()) continue;
            if (w == s.dialog->TabBar() || w->objectName() == QString::number(DialogId::kOk)) {
                EXPECT_TRUE(w->isVisible());
                continue;
            }
            const bool expected = std::find(mine.begin(), mine.end(), w) != mine.end();
            EXPECT_EQ(w->isVisible(), expected)
                << "page " << page << " " << w->objectName().toStdString();
        }
    }
    s.page(3);
    EXPECT_TRUE(s.dialog->GapEdit()->isVisible());
    s.page(2);
    EXPECT_FALSE(s.dialog->GapEdit()->isVisible());
    EXPECT_TRUE(s.control<QCheckBox>(SettingsId::kPathLineTarget)->isVisible());
}

TEST(SettingsDialog, SpinStepsTheGapWithinFourToForty) {
    struct Case {
        int storedGap;
        bool upper;
        const char* shown;
        int stored; // in the frame after OK
    };
    const Case cases[] = {
        {-12, true, "13", -13}, // the grid hidden keeps the gap negative
        {12, true, "13", 13},   {-12, false, "11", -11}, {40, true, "40", 40},
        {4, false, "4", 4},     {-50, false, "40", -40}, // a stored gap above 40 comes back into
                                                         // range
    };
    for (const Case& c : cases) {
        // OK closes the dialog, so each case gets a new one. The step works on the size of the gap
        // and the sign is put back at OK: -12 goes to 13 and is stored as -13, while -50 goes down
        // to 49, is held to 40 and is stored as -40.
        Settings s(c.storedGap);
        s.page(3);
        QTest::mouseClick(s.dialog->GapSpin()->Arrow(c.upper), Qt::LeftButton);
        EXPECT_EQ(s.dialog->GapEdit()->text(), QString::fromUtf8(c.shown)) << c.storedGap;
        s.ok();
        EXPECT_EQ(s.dialog->result(), QDialog::Accepted);
        EXPECT_EQ(s.frame.m_nGridGap, c.stored) << c.storedGap;
        EXPECT_TRUE(s.frame.prompter.messages.empty());
    }
}

// A 2 lies within the 0 to 40 of the message, so OK accepts it and raises it to 4 on storing.
// m_bUpdateCheck starts at 1 in the fixture and is 0 after OK, although no control for it was
// clicked.
TEST(SettingsDialog, AGapBelowFourIsStoredAsFour) {
    Settings s(10);
    s.page(3);
    s.typeGap(QStringLiteral("2"));
    s.ok();
    EXPECT_EQ(s.frame.m_nGridGap, 4);
    EXPECT_EQ(s.frame.m_bUpdateCheck, 0);
}

TEST(SettingsDialog, InvalidGapTextBringsTheMessageAndOkWritesNothing) {
    for (const char* text : {"55", "", "abc", "-1"}) {
        Settings s;
        // Copies only the AppSettings part of the frame, so the collected messages have no say in
        // the comparison.
        const AppSettings before = s.frame;
        s.page(3);
        // A pending colour change that is valid by itself: OK must refuse it together with the
        // gap, not store the fields one by one.
        s.click(SettingsId::kFirstPaletteButton + 5);
        s.typeGap(QString::fromUtf8(text));
        ASSERT_FALSE(s.frame.prompter.messages.empty()) << text;
        EXPECT_EQ(s.frame.prompter.messages.back(), kGapMessage);
        // Typing can bring more than one message, so the count is taken here and OK has to add
        // exactly one more.
        const size_t shown = s.frame.prompter.messages.size();
        s.ok();
        EXPECT_EQ(s.frame.prompter.messages.size(), shown + 1) << text;
        EXPECT_TRUE(s.dialog->isVisible()) << text;
        EXPECT_TRUE(static_cast<const AppSettings&>(s.frame) == before) << text;
    }
}

TEST(SettingsDialog, AClickOnTheGapLabelReachesTheEdit) {
    Settings s;
    s.page(3);
    s.dialog->activateWindow();
    QWidget* edit = s.dialog->GapEdit();
    const QPoint inDialog = edit->geometry().center();
    // No click is sent: childAt() passes over widgets that are transparent for the mouse, so it
    // names the widget a click at this point would reach.
    QWidget* hit = s.dialog->childAt(inDialog);
    EXPECT_EQ(hit, edit) << "the label over it lets the click through";
}

TEST(SettingsDialog, PaletteColoursGoToTheShownPageOnly) {
    {
        Settings s;
        s.page(3);
        s.click(SettingsId::kFirstPaletteButton + 5);
        s.ok();
        EXPECT_EQ(s.frame.m_crGrid, 0x0000FFu);
        EXPECT_EQ(s.frame.m_crPathPoint, 0x111111u);
        EXPECT_EQ(s.frame.m_crPathLine, 0x222222u);
    }
    {
        Settings s;
        s.page(2);
        s.click(SettingsId::kFirstPaletteButton + 9); // to the path point, the target after opening
        // The target box redirects only the clicks that follow: the path point keeps the colour of
        // button 9 and the line takes that of button 12.
        s.click(SettingsId::kPathLineTarget);
        s.click(SettingsId::kFirstPaletteButton + 12);
        s.ok();
        EXPECT_EQ(s.frame.m_crPathPoint, 0x00FF00u);
        EXPECT_EQ(s.frame.m_crPathLine, 0x800000u);
        EXPECT_EQ(s.frame.m_crGrid, 0x123456u);
    }
}

TEST(SettingsDialog, SwatchesShowTheirColoursAndTakeNoClicks) {
    Settings s;
    s.page(3);
    s.click(SettingsId::kFirstPaletteButton + 13);
    const auto swatches =
        s.dialog->findChildren<CShadeButton*>(QString::number(SettingsId::kSwatch));
    ASSERT_EQ(swatches.size(), 3);
    // The three swatches share one id, and only one on the shown page is compared. Starting from
    // false also fails the test when no swatch is visible.
    bool gridShown = false;
    for (CShadeButton* swatch : swatches) {
        EXPECT_TRUE(swatch->testAttribute(Qt::WA_TransparentForMouseEvents));
        if (swatch->isVisible()) gridShown = s.dialog->SwatchColour(swatch) == 0xFF0000u;
    }
    EXPECT_TRUE(gridShown);
}

// Cursor and pattern boxes keep one check per group, and a second click on the checked cursor box
// leaves it on. The browser pair differs: a click on its checked box passes the check to the other
// one, so the stored value goes from 1 to 2.
TEST(SettingsDialog, ChoicesActAsOneAndOkStoresThem) {
    Settings s;
    s.click(SettingsId::kFirstCursorBox + 3);
    QTest::qWait(QApplication::doubleClickInterval() + 50); // two clicks, not a double click
    s.click(SettingsId::kFirstCursorBox + 3);               // a click on the checked box keeps it
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.control<QCheckBox>(SettingsId::kFirstCursorBox + i)->isChecked(), i == 3);
    s.click(SettingsId::kSelectionTone);
    s.page(1);
    EXPECT_TRUE(s.control<QCheckBox>(SettingsId::kFirstPatternBox + 3)->isChecked());
    s.click(SettingsId::kFirstPatternBox + 5);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.control<QCheckBox>(SettingsId::kFirstPatternBox + i)->isChecked(), i == 5);
    s.page(4);
    EXPECT_TRUE(s.control<QCheckBox>(SettingsId::kThumbnailBrowser)->isChecked());
    s.click(SettingsId::kThumbnailBrowser);
    EXPECT_TRUE(s.control<QCheckBox>(SettingsId::kStandardDialog)->isChecked());
    s.click(SettingsId::kOpenAtStart);
    s.ok();
    EXPECT_EQ(s.frame.m_nCursorKind, 3);
    EXPECT_EQ(s.frame.m_nTranspPattern, 5);
    EXPECT_EQ(s.frame.m_bSelectionTone, 1);
    EXPECT_EQ(s.frame.m_nBrowserKind, 2);
    EXPECT_EQ(s.frame.m_bOpenAtStart, 1);
}

// Changes a colour, the gap and the cursor on two pages, so the comparison also covers pending
// values of a page no longer shown.
TEST(SettingsDialog, EscapeAfterChangesWritesNothing) {
    Settings s;
    const AppSettings before = s.frame;
    s.page(3);
    s.click(SettingsId::kFirstPaletteButton);
    QTest::mouseClick(s.dialog->GapSpin()->Arrow(true), Qt::LeftButton);
    s.page(0);
    s.click(SettingsId::kFirstCursorBox + 4);
    QTest::keyClick(s.dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(s.dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(s.dialog->isVisible());
    EXPECT_TRUE(static_cast<const AppSettings&>(s.frame) == before);
}

// Builds the dialog by hand because the Settings fixture starts with a valid cursor and pattern.
// The size of INT_MIN is 2147483648, one more than INT_MAX, so it cannot be worked out as an int.
// Numbers that no box stands for survive OK as long as no other box is picked.
TEST(SettingsDialog, StoredValuesOutsideTheirRangeCheckNoBoxAndAreKept) {
    TestApplication();
    FakeFrame frame;
    frame.m_nCursorKind = 9;
    frame.m_nTranspPattern = 6;
    frame.m_nGridGap = INT_MIN; // |gap| does not fit an int
    frame.m_bShowGrid = false;
    CDlg_SetEnvironment dialog({.settings = frame,
                                .tools = frame,
                                .placement = frame,
                                .windows = frame,
                                .resources = frame});
    dialog.OnInitDialog();
    dialog.show();
    EXPECT_EQ(dialog.GapEdit()->text(), QStringLiteral("2147483648"));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(dialog.findChild<QCheckBox*>(QString::number(SettingsId::kFirstCursorBox + i))
                         ->isChecked());
    dialog.TabBar()->setCurrentIndex(1);
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(
            dialog.findChild<QCheckBox*>(QString::number(SettingsId::kFirstPatternBox + i))
                ->isChecked());
    // The gap above 40 shows, but OK refuses it.
    dialog.OnBnClickedOk();
    EXPECT_EQ(frame.prompter.messages.size(), 1u);
    EXPECT_EQ(frame.m_nGridGap, INT_MIN);
    dialog.TabBar()->setCurrentIndex(3);
    dialog.GapEdit()->setText(QStringLiteral("20"));
    dialog.OnBnClickedOk();
    // The new gap is stored as negative because the grid is still hidden.
    EXPECT_EQ(frame.m_nGridGap, -20);
    EXPECT_EQ(frame.m_nCursorKind, 9);
    EXPECT_EQ(frame.m_nTranspPattern, 6);
}

TEST(SettingsDialog, PicturesShowEveryCursorKindAndPattern) {
    TestApplication();
    for (int kind = 0; kind < 5; ++kind)
        EXPECT_FALSE(CursorKindPicture(kind).isNull()) << kind;
    for (int pattern = 0; pattern < 6; ++pattern) {
        const QImage picture = HatchPicture(pattern, QSize(16, 16)).toImage();
        ASSERT_FALSE(picture.isNull());
        bool hatched = false, white = false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // The mask drops the alpha byte, leaving the bare colour to compare. A pattern
                // needs both grey and white pixels within 16 by 16, so a plain fill of either
                // colour fails.
                const QRgb p = picture.pixel(x, y) & 0xFFFFFF;
                hatched |= p == 0xBFBFBF;
                white |= p == 0xFFFFFF;
            }
        EXPECT_TRUE(hatched && white) << pattern;
    }
    // Patterns run from 0 to 5; the first number past them gives a null picture, not a fallback.
    EXPECT_TRUE(HatchPicture(6, QSize(16, 16)).isNull());
}

} // namespace
