/*
 * Drives the layer rename and balloon edit dialogs, mostly through a blank 40 x 30 document and
 * its own commands. Such a test hands OnNextDialog a callback first and calls the command second,
 * because the command runs its modal dialog before it returns and the callback has to be waiting.
 * The callback works the controls by id. The assertions after the command then read what is left
 * in the document, the fake frame and the fake panel.
 */
#include "ProgramFrame.h"

#include "dialogs/LayerDialogs.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/DialogIds.h"
#include "shell/LayerPanelRows.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kBalloonEditTool = Cmd::kBalloonEdit;

// Counts the text dialogs the document asks for instead of opening one.
class BalloonFrame : public FakeFrame {
public:
    class Dialogs : public ProgramDialogs {
    public:
        // An empty optional gives the caller no text to go on with, so a test does not stop at a
        // second modal dialog and the request shows in the count alone.
        std::optional<TextInput> RunTextDialog(const TextInput&, int, int) override {
            ++texts;
            return std::nullopt;
        }
        int texts = 0;
    };
    DialogServices& GetDialogs() override { return program; }
    Dialogs program;
};

struct Document {
    // The document takes its view first, then the frame gets raw pointers to the view and the
    // panel, so that commands reach both through the frame.
    Document() {
        EXPECT_TRUE(MakeBlankDocument(doc, frame, 40, 30, 0xFFFFFF));
        doc.AddView(&view);
        frame.activeView = &view;
        frame.layerPanel = &panel;
    }
    // Members are destroyed in reverse order, so the view and the panel go before the frame.
    // Clearing its pointers here keeps the frame from holding dead objects meanwhile.
    ~Document() {
        frame.activeView = nullptr;
        frame.layerPanel = nullptr;
    }
    std::u16string name() const {
        return LayerRows::LayerName(doc.State().layers[doc.CurLayer()]);
    }

    // Members are initialised in declaration order, so the comma expression has the application
    // running before the frame, the document or the view is built. The value itself is just true.
    bool app = (TestApplication(), true);
    BalloonFrame frame;
    FakeLayerPanel panel;
    // Built from the frame's roles, so it has to stay below the frame.
    CVemoDoc doc{frame.DocumentRoles()};
    FakeView view{&doc};
};

enum class End { kClose, kEscape, kNone };

// Renames the current layer: the edit opens on the present name, chosen whole; fill types
// into it, then "닫기", Escape or nothing more (fill ended the dialog).
void Rename(Document& t, std::function<void(QLineEdit*)> fill, End end = End::kClose) {
    // Read before the command and captured by value, so the callback compares against the name
    // from before the edit.
    const QString present = ToQString(t.name());
    OnNextDialog([=](QWidget* modal) {
        auto* edit = ControlById<QLineEdit>(modal, DialogId::LayerName::kName);
        EXPECT_EQ(edit->text(), present.left(CDlg_Change_LayerName::kMaxName));
        EXPECT_EQ(edit->selectedText(), edit->text());
        fill(edit);
        // With kNone the fill has already ended the dialog by Return, so no further click or key
        // is sent.
        if (end == End::kClose)
            QTest::mouseClick(ControlById<CShadeButton>(modal, DialogId::kOk), Qt::LeftButton);
        else if (end == End::kEscape)
            QTest::keyClick(modal, Qt::Key_Escape);
    });
    t.doc.OnLayerRename();
}

TEST(LayerNameDialog, StoresTheTypedNameWithinFifteenUnitsAndRecordsNoStep) {
    Document t;
    // Compared again at the very end: after all the renames the history must still stand here.
    const int position = t.doc.History().Position();
    ASSERT_EQ(t.name(), u"배경영상");
    // Enter alone keeps the present name.
    Rename(
        t, [](QLineEdit* edit) { QTest::keyClick(edit, Qt::Key_Return); }, End::kNone);
    EXPECT_EQ(t.name(), u"배경영상");
    // Accepting an unchanged name still hides the row once; the count reaches 3 after three
    // accepted renames.
    EXPECT_EQ(t.panel.rowHides, 1);
    // Typing replaces it; an arrow key first keeps it to edit.
    Rename(t, [](QLineEdit* edit) {
        // End drops the selection, so the digit is appended to the four characters instead of
        // replacing them.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, "2");
    });
    EXPECT_EQ(t.name(), u"배경영상2");
    // Exactly fifteen letters, so the whole text must fit.
    Rename(t, [](QLineEdit* edit) { QTest::keyClicks(edit, "abcdefghijklmno"); });
    EXPECT_EQ(t.name(), u"abcdefghijklmno");
    EXPECT_EQ(t.panel.rowHides, 3);

    Rename(t, [](QLineEdit* edit) {
        // Twenty letters by way of paste: the first fifteen, A to O, are kept.
        QGuiApplication::clipboard()->setText("ABCDEFGHIJKLMNOPQRST");
        edit->paste();
    });
    EXPECT_EQ(t.name(), u"ABCDEFGHIJKLMNO");

    Rename(
        t, [](QLineEdit* edit) { edit->setText("바다"); }, End::kEscape);
    EXPECT_EQ(t.name(), u"ABCDEFGHIJKLMNO");

    Rename(
        t,
        [](QLineEdit* edit) {
            // The whole name is selected on opening, so a single Delete empties it.
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClick(edit, Qt::Key_Return);
        },
        End::kNone);
    EXPECT_EQ(t.name(), u"");
    // The empty name is stored as it is, yet the row's label still begins with a space.
    EXPECT_EQ(LayerRows::MakeRowText(t.doc.State().layers[t.doc.CurLayer()]).label.substr(0, 1),
              u" ");
    EXPECT_EQ(t.doc.History().Position(), position);
}

TEST(BalloonEditDialog, OpensOnTheTextChoiceAndTheIconActsAsItsCheckBox) {
    TestApplication();
    // Outline 1 opens the dialog on the thin box; the thick box stands for 3, as the cancel test
    // shows.
    int line = 1;
    CDlg_Edit_BallonTextBox dialog(line, QApplication::font());
    dialog.OnInitDialog();
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "  말풍선 수정");
    EXPECT_TRUE(dialog.EditTextBox()->isChecked());
    EXPECT_FALSE(dialog.EditTailBox()->isChecked());
    EXPECT_EQ(dialog.m_nChoice, 1);
    EXPECT_TRUE(dialog.ThinBox()->isChecked());
    QTest::mouseClick(dialog.EditTailIcon(), Qt::LeftButton);
    EXPECT_EQ(dialog.m_nChoice, 2);
    EXPECT_TRUE(dialog.EditTailBox()->isChecked());
    EXPECT_FALSE(dialog.EditTextBox()->isChecked());
    QTest::mouseClick(dialog.EditTextIcon(), Qt::LeftButton);
    EXPECT_EQ(dialog.m_nChoice, 1);
    EXPECT_TRUE(dialog.EditTextBox()->isChecked());
    // A checked box clicked again stays checked: the pair is a choice.
    QTest::mouseClick(dialog.EditTextBox(), Qt::LeftButton);
    EXPECT_TRUE(dialog.EditTextBox()->isChecked());
    EXPECT_FALSE(dialog.EditTailBox()->isChecked());
}

TEST(BalloonEditDialog, TailChoiceMakesTheBalloonToolCurrentWithoutATextDialog) {
    Document t;
    OnNextDialog([](QWidget* modal) {
        QTest::mouseClick(ControlById<QCheckBox>(modal, DialogId::BalloonEdit::kEditTail),
                          Qt::LeftButton);
        QTest::mouseClick(ControlById<QPushButton>(modal, DialogId::kOk), Qt::LeftButton);
    });
    t.doc.InputBalloonText(Point{5, 5}, true);
    EXPECT_EQ(t.frame.m_nCurTool, kBalloonEditTool);
    EXPECT_EQ(t.frame.program.texts, 0);
}

TEST(BalloonEditDialog, ThickThenCancelKeepsTheThickOutline) {
    Document t;
    ASSERT_EQ(t.frame.m_nBalloonLine, 1);
    // A value no tool choice here gives, so any change of tool would show.
    t.frame.m_nCurTool = -1;
    OnNextDialog([](QWidget* modal) {
        QTest::mouseClick(ControlById<QCheckBox>(modal, DialogId::BalloonEdit::kThick),
                          Qt::LeftButton);
        QTest::mouseClick(ControlById<QPushButton>(modal, DialogId::kCancel), Qt::LeftButton);
    });
    t.doc.InputBalloonText(Point{5, 5}, true);
    // Cancel does not roll the outline back: it went from 1 to 3 and stays there for the next
    // opening.
    EXPECT_EQ(t.frame.m_nBalloonLine, 3);
    EXPECT_EQ(t.frame.m_nCurTool, -1);
    EXPECT_EQ(t.frame.program.texts, 0);

    // It opens on the thick choice next time; OK on the text choice finds no balloon text
    // to edit in a picture layer, and so changes nothing, the tool included.
    const size_t selected = t.frame.selectedTools.size();
    OnNextDialog([](QWidget* modal) {
        EXPECT_TRUE(ControlById<QCheckBox>(modal, DialogId::BalloonEdit::kThick)->isChecked());
        QTest::mouseClick(ControlById<QPushButton>(modal, DialogId::kOk), Qt::LeftButton);
    });
    t.doc.InputBalloonText(Point{5, 5}, true);
    // Comparing the length catches even a repeated selection of the same tool, which m_nCurTool
    // alone would hide.
    EXPECT_EQ(t.frame.selectedTools.size(), selected);
    EXPECT_EQ(t.frame.m_nCurTool, -1);
}

} // namespace
