/*
 * Checks which windows the capture dialog lists and what picture comes from the chosen one, using
 * a made-up screen in place of the real one. The fake source hands out windows and rectangles and
 * paints each grabbed pixel from its screen position, so a test can tell from a colour which part
 * of the screen was read. The dialog only yields a window id; CaptureChosen then asks the source
 * again for that window's rectangle and pixels. A window can therefore vanish between the choice
 * and the capture, and the tests cover that.
 */
#include "QtTestApp.h"

#include "dialogs/CaptureDialog.h"
#include "platform/WindowSource.h"
#include "platform/qt/QtText.h"
#include "shell/qt/ShadeButton.h"

#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {

// Windows as a test lays them out on a 400 x 300 screen whose pixel at column x, row y is
// 0xFF000000 | x << 8 | y.
class FakeWindowSource : public WindowSource {
public:
    // Returned in the order they were added, which stands for topmost first.
    std::vector<TopLevelWindow> ListWindows() override { return windows; }
    // Looks in rects and not in windows, so erasing an entry there makes a window that was listed
    // but has since closed.
    std::optional<Rect> WindowRect(WindowId id) override {
        auto it = rects.find(id);
        if (it == rects.end()) return std::nullopt;
        return it->second;
    }
    Rect ScreenRect() override { return Rect{0, 0, 400, 300}; }
    void Raise(WindowId id) override { raised.push_back(id); }
    bool Grab(const Rect& rect, Surface& pixels) override {
        grabs.push_back(rect);
        // The request is recorded before the failure, and pixels is left untouched.
        if (failGrab) return false;
        // Coordinates inside the surface start at 0, so rect.left and rect.top are added back to
        // get the screen position. The row has only the low eight bits to itself, so pixels to be
        // compared should lie above screen row 256.
        pixels = Surface(rect.Width(), rect.Height());
        for (int y = 0; y < rect.Height(); ++y)
            for (int x = 0; x < rect.Width(); ++x)
                pixels.Row(y)[x] =
                    0xFF000000u | uint32_t(rect.left + x) << 8 | uint32_t(rect.top + y);
        return true;
    }
    // The window starts out visible and not minimised, and its rect is given as left, top, right,
    // bottom. The returned reference is good only until the next add, which may move the vector's
    // contents.
    TopLevelWindow& add(WindowId id, const std::u16string& title, Rect rect) {
        windows.push_back({id, title, true, false, rect.Width(), rect.Height()});
        rects[id] = rect;
        return windows.back();
    }
    std::vector<TopLevelWindow> windows;
    std::map<WindowId, Rect> rects;
    std::vector<WindowId> raised;
    std::vector<Rect> grabs;
    bool failGrab = false;
};

// Fills the list through OnInitDialog without showing the dialog or running an event loop.
QStringList listed(FakeWindowSource& source) {
    TestApplication();
    DlgCapture dialog(source);
    dialog.OnInitDialog();
    QStringList texts;
    for (int i = 0; i < dialog.WindowList()->count(); ++i)
        texts << dialog.WindowList()->item(i)->text();
    return texts;
}

TEST(CaptureDialog, ListsDesktopAndTheQualifyingWindowsTopmostFirst) {
    FakeWindowSource none;
    EXPECT_EQ(listed(none), QStringList{QStringLiteral("Desktop")});

    // Every window here breaks just one condition, so each condition is tested on its own. A side
    // of 4 is too small, while the 5 x 5 window below is the smallest that qualifies.
    FakeWindowSource skipped;
    skipped.add(1, u"hidden", {0, 0, 100, 100}).visible = false;
    skipped.add(2, u"minimised", {0, 0, 100, 100}).minimised = true;
    skipped.add(3, u"", {0, 0, 100, 100});
    skipped.add(4, u"thin", {0, 0, 4, 100});
    skipped.add(5, u"flat", {0, 0, 100, 4});
    EXPECT_EQ(listed(skipped), QStringList{QStringLiteral("Desktop")});

    FakeWindowSource one;
    one.add(6, u"small but enough", {0, 0, 5, 5});
    one.add(7, u"편집기", {0, 0, 100, 100});
    EXPECT_EQ(listed(one),
              (QStringList{QStringLiteral("Desktop"), QStringLiteral("small but enough"),
                           QStringLiteral("편집기")}));

    FakeWindowSource many;
    for (WindowId id = 1; id <= 300; ++id)
        many.add(id, u"w" + ToU16String(QString::number(id)), {0, 0, 50, 50});
    const QStringList texts = listed(many);
    // The list stops at 255 entries: Desktop and the first 254 of the 300 windows.
    ASSERT_EQ(texts.size(), 255);
    EXPECT_EQ(texts.back(), QStringLiteral("w254"));
}

TEST(CaptureDialog, LongTitlesAreCutWithoutSplittingAPair) {
    FakeWindowSource source;
    std::u16string title(150, u'가');
    source.add(1, title, {0, 0, 50, 50});
    // The emoji takes units 98 and 99 counted from 0. A cut after 99 units would keep only its
    // first half, so the whole pair goes and 98 units remain.
    std::u16string pairs = std::u16string(98, u'a') + u"\U0001F600" + u"tail";
    source.add(2, pairs, {0, 0, 50, 50});
    const QStringList texts = listed(source);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[1], QString(99, QChar(u'가')));
    EXPECT_EQ(texts[2], QString(98, QChar(u'a'))) << "the pair would be cut at 99";
    // The longer title limit leaves 259 units; with no pairs in the text, nothing more is dropped.
    EXPECT_EQ(CutUtf16(std::u16string(300, u'x'), kMaxTitleUnits).size(), 259u);
}

TEST(CaptureDialog, OkAtOnceChoosesTheDesktop) {
    TestApplication();
    FakeWindowSource source;
    source.add(9, u"other", {10, 10, 100, 100});
    DlgCapture dialog(source);
    // Queued before exec, which blocks, so the click arrives once the dialog's own event loop is
    // running. No row is picked first, so Desktop must already be the selection.
    QTimer::singleShot(0, &dialog,
                       [&dialog] { QTest::mouseClick(dialog.OkButton(), Qt::LeftButton); });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_hWndChosen, kDesktopWindow);
    EXPECT_EQ(dialog.m_strTitle, QStringLiteral("Desktop"));
    const QImage shot = CaptureChosen(source, dialog.m_hWndChosen);
    EXPECT_EQ(shot.size(), QSize(400, 300));
}

TEST(CaptureDialog, ChoosingAWindowCapturesItsPartOnScreen) {
    TestApplication();
    FakeWindowSource source;
    source.add(3, u"left of the screen", {-50, 20, 150, 120});
    DlgCapture dialog(source);
    dialog.OnInitDialog();
    // Row 0 is Desktop, so row 1 is the first window.
    dialog.WindowList()->setCurrentRow(1);
    dialog.OnOK();
    EXPECT_EQ(dialog.m_hWndChosen, 3u);
    const QImage shot = CaptureChosen(source, dialog.m_hWndChosen);
    // The window spans columns -50 to 150 and rows 20 to 120. Cut to the screen, that leaves
    // columns 0 to 150 and the same rows, hence 150 x 100.
    ASSERT_EQ(shot.size(), QSize(150, 100));
    EXPECT_EQ(source.raised, std::vector<WindowId>{3});
    // Column 0 of the picture is the window's 51st column, the screen's first.
    EXPECT_EQ(shot.pixel(0, 0), 0xFF000000u | 0u << 8 | 20u);
    EXPECT_EQ(shot.pixel(149, 99), 0xFF000000u | 149u << 8 | 119u);
}

TEST(CaptureDialog, AWindowOffScreenGoneOrUnreadableCapturesNothing) {
    TestApplication();
    FakeWindowSource source;
    // Its left edge, 500, lies beyond the 400-wide screen, so nothing remains after cutting.
    source.add(1, u"off screen", {500, 0, 600, 100});
    source.add(2, u"closes", {0, 0, 100, 100});
    source.add(3, u"unreadable", {0, 0, 100, 100});
    EXPECT_TRUE(CaptureChosen(source, 1).isNull());
    source.rects.erase(2);
    EXPECT_TRUE(CaptureChosen(source, 2).isNull());
    source.failGrab = true;
    EXPECT_TRUE(CaptureChosen(source, 3).isNull());
    EXPECT_TRUE(CaptureChosen(source, 77).isNull()) << "never listed";
}

TEST(CaptureDialog, CancelChoosesNothing) {
    TestApplication();
    FakeWindowSource source;
    DlgCapture dialog(source);
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

} // namespace
