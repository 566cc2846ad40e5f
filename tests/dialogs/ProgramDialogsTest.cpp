/*
 * Checks the program's real dialogs against a fake frame: what a fresh object answers, and where
 * its dialogs open. The placement test walks a table whose rows hold a dialog's name, the top it
 * must take and a call that opens it. A row gets its own frame, view and document, then queues a
 * zero timer before it makes the call, because a modal dialog holds that call until the timer's
 * code has rejected it. The top is then compared both in the frame's field and on the window
 * itself.
 */
#include "DocumentFakes.h"
#include "QtTestApp.h"

#include "dialogs/ProgramDialogs.h"
#include "document/FilterTable.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(ProgramDialogs, DialogsNotBuiltYetAnswerCancel) {
    ProgramDialogs dialogs;
    EXPECT_EQ(dialogs.GetColourRangeTolerance(), 0);
}

class PlacedDialogsFrame : public FakeFrame {
public:
    // As the main frame does once it has made its dialogs.
    PlacedDialogsFrame() { program.LendPlacement(*this); }
    DialogServices& GetDialogs() override { return program; }
    ProgramDialogs program;
};

// Each parameter dialog the document's commands open stands by the dialog bar at its own
// rule's top, whatever top the frame held before (across, the screen may hold it in).
TEST(ProgramDialogs, EachDialogTakesItsTopFromTheDialogBarAsItOpens) {
    TestApplication();
    // The bar below runs from 40 to 120, so this is 120 - 40 + 6 = 86. The next one divides in
    // integers: 80 / 3 is 26, which gives 94.
    constexpr int kMiddlePlus6 = 120 - (120 - 40) / 2 + 6;
    constexpr int kBottomLessThird = 120 - (120 - 40) / 3;
    struct Row {
        const char* name;
        int top;
        std::function<void(PlacedDialogsFrame&, CVemoDoc&)> open;
    };
    const Row rows[] = {
        {"effect strip", kMiddlePlus6,
         [](PlacedDialogsFrame& f, CVemoDoc& d) {
             f.program.RunFilterDialog(d, FindFilter(kThresholdFilter), u"FS 디더링");
         }},
        {"canvas size", kMiddlePlus6,
         [](PlacedDialogsFrame& f, CVemoDoc& d) { f.program.RunCanvasSizeDialog(d, 24, 20); }},
        {"calendar", kMiddlePlus6,
         [](PlacedDialogsFrame& f, CVemoDoc& d) { f.program.RunCalendarDialog(d); }},
        {"photo frame", kBottomLessThird,
         [](PlacedDialogsFrame& f, CVemoDoc& d) { f.program.RunImageFrameDialog(d); }},
        {"drop shadow", kMiddlePlus6,
         [](PlacedDialogsFrame& f, CVemoDoc& d) { f.program.RunLayerEffectDialog(d); }},
        {"histogram", kMiddlePlus6,
         [](PlacedDialogsFrame& f, CVemoDoc& d) { f.program.RunHistogramDialog(d); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlacedDialogsFrame frame;
        FakeView view;
        CVemoDoc doc(frame.DocumentRoles());
        frame.activeView = &view;
        view.document = &doc;
        frame.m_bDocOpened = true;
        frame.dialogBarRect = Rect{0, 40, 1000, 120};
        // Neither 86 nor 94, so a dialog that leaves the frame's top as it was fails its row.
        frame.m_nToolWinY = 300;
        ASSERT_TRUE(MakeBlankDocument(doc, frame, 24, 20, 0x808080));
        // Stays -1 when no modal dialog was up as the timer fired, which fails the second check.
        int placed = -1;
        QTimer::singleShot(0, [&placed] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) return;
            placed = dialog->pos().y();
            qobject_cast<QDialog*>(dialog)->reject();
        });
        row.open(frame, doc);
        EXPECT_EQ(frame.m_nToolWinY, row.top);
        EXPECT_EQ(placed, row.top);
    }
}

} // namespace
