/*
 * Drives the save dialog as a user does, with keys, clicks and input method text, and checks how
 * the name field, the type list and the results of PromptSaveFileName follow each other. The first
 * tests show a CDlg_XoFile themselves; the later ones call something that blocks in the dialog's
 * own event loop. For those, whenShown has to be called before the blocking call, because its
 * timer then fires inside that loop and does the typing and pressing. The last two tests run the
 * whole program and look at the files it writes.
 */
#include "shell/qt/SaveDialog.h"
#include "EventWaits.h"
#include "LongWorkWait.h"

#include "BmpFixture.h"
#include "DocumentFakes.h"
#include "FrameStandIns.h"
#include "QtTestApp.h"
#include "TestSupport.h"
#include "document/VemoDoc.h"
#include "platform/Locations.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "shell/Settings.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ProgramParts.h"
#include "shell/qt/VemoApp.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// ScratchDir gives paths as UTF-8 bytes; the prompt and the documents use UTF-16, so both sides of
// a comparison go through here.
std::u16string u16Field(const std::string& text) {
    return ToU16String(QString::fromStdString(text));
}

// Finds the field by the object name Qt's own file dialog gives it. The result is null when the
// dialog has no such widget, as with a platform's native dialog.
QLineEdit* saveNameField(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(u"fileNameEdit"_qs);
}

// Found by Qt's object name as well. The entries' order in this list is what the tests' type
// numbers count, from 0.
QComboBox* typeList(QFileDialog& dialog) {
    return dialog.findChild<QComboBox*>(u"fileTypeCombo"_qs);
}

// Replaces the whole text of the name field through input events rather than setText, so the field
// reports the change as typing. A failed ASSERT leaves only this helper, not the test that called
// it.
void typeName(QFileDialog& dialog, const QString& name) {
    QLineEdit* field = saveNameField(dialog);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    // Korean arrives through the input method, as it does for a person typing it.
    for (const QChar c : name) {
        // Plain ASCII goes in as key presses; other characters are committed one at a time.
        if (c.unicode() < 0x80) {
            QTest::keyClicks(field, QString(c));
        } else {
            QInputMethodEvent event;
            event.setCommitString(QString(c));
            QApplication::sendEvent(field, &event);
        }
    }
}

// Walks the type list with the arrow keys, as a user does, so each step is a pick.
void pickType(QFileDialog& dialog, int index) {
    QComboBox* list = typeList(dialog);
    ASSERT_NE(list, nullptr);
    // Keeps the walk down inside the list: at the last entry the Down key no longer moves the
    // index, and the loop would not end. At most one of the two loops runs, and neither does when
    // the entry is already the current one, so then nothing is picked.
    ASSERT_LT(index, list->count());
    while (list->currentIndex() < index)
        QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() > index)
        QTest::keyClick(list, Qt::Key_Up);
}

// Null when the dialog has no button box or the box lacks that button; press checks for it.
QPushButton* button(QFileDialog& dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog.findChild<QDialogButtonBox*>(u"buttonBox"_qs);
    return box ? box->button(which) : nullptr;
}

void press(QFileDialog& dialog, QDialogButtonBox::StandardButton which) {
    QPushButton* b = button(dialog, which);
    ASSERT_NE(b, nullptr);
    // A disabled button swallows a click without a word, and the dialog would then stay open with
    // its caller still blocked.
    ASSERT_TRUE(b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
}

// Runs act on the next modal widget of type W once it shows; gives up after about 5 s.
template <class W> void whenShown(std::function<void(W&)> act, int triesLeft = 500) {
    // One look after 10 ms, then a new timer with one try fewer: 501 looks from the default 500. A
    // modal widget of another type on top, such as a question over the dialog, counts as not shown
    // yet. act is copied into each timer, but what it captures by reference must live until it has
    // run. It runs inside the timer's call, so a press in it that opens a further modal window
    // does not return until that window closes.
    QTimer::singleShot(10, [act, triesLeft] {
        if (auto* widget = qobject_cast<W*>(QApplication::activeModalWidget())) {
            act(*widget);
            return;
        }
        if (triesLeft > 0)
            whenShown<W>(act, triesLeft - 1);
        else
            ADD_FAILURE() << "no dialog came up";
    });
}

// gtest builds a new fixture for each test, so dir is not shared between them. The constructor
// body makes the application before a test creates its first widget.
class SaveDialogTest : public ::testing::Test {
protected:
    SaveDialogTest() { TestApplication(); }
    ScratchDir dir;
};

} // namespace

// The rule for the shown name: a pick swaps what follows the last dot of the file name, or adds an
// extension when there is none. Dots in a folder's name do not count, so dir.x/photo gains .bmp,
// and a leading dot belongs to the name, so .jpg becomes .jpg.gif. Only the last extension goes:
// archive.tar.gz turns into archive.tar.tif. The all-pictures entry, 5, has no extension of its
// own and leaves the name alone.
TEST_F(SaveDialogTest, PickingATypeRewritesTheTypedName) {
    struct Case {
        QString typed;
        int entry;
        QString shown;
    };
    // Save list: jpg 0, bmp 1, gif 2, tif 3, vqd 4, 모든그림형식 5.
    const Case cases[] = {
        {u"photo.jpg"_qs, 1, u"photo.bmp"_qs},
        {u"photo"_qs, 1, u"photo.bmp"_qs},
        {u"dir.x/photo"_qs, 1, u"dir.x/photo.bmp"_qs},
        {u"archive.tar.gz"_qs, 3, u"archive.tar.tif"_qs},
        {u".jpg"_qs, 2, u".jpg.gif"_qs},
        {u"photo.jpg"_qs, 5, u"photo.jpg"_qs},
        {u"사진.jpg"_qs, 4, u"사진.vqd"_qs},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so that no name or pick carries over from the case before.
        CDlg_XoFile dialog(nullptr, u"이미지 저장"_qs, FileTypeTable::BuildFilterString(false));
        dialog.setDirectory(QString::fromStdString(dir.Path()));
        dialog.show();
        // One step onto the entry, from its neighbour.
        dialog.SelectFilterIndex(c.entry == 0 ? 1 : c.entry - 1);
        // Typed only after the list stands on the neighbour, so that the move there cannot touch
        // the name. For entry 3 the list stands on 2 and one Down key makes the single pick under
        // test.
        typeName(dialog, c.typed);
        pickType(dialog, c.entry);
        EXPECT_EQ(saveNameField(dialog)->text(), c.shown)
            << c.typed.toStdString() << " + " << c.entry;
        EXPECT_EQ(dialog.SelectedFilterIndex(), c.entry);
    }
}

TEST_F(SaveDialogTest, AnEmptyNameStaysEmptyAndEveryStepOfAWalkSwaps) {
    CDlg_XoFile dialog(nullptr, u"이미지 저장"_qs, FileTypeTable::BuildFilterString(false));
    dialog.setDirectory(QString::fromStdString(dir.Path()));
    dialog.show();
    // Picks over an empty field must not leave a bare extension such as .tif in it.
    pickType(dialog, 3);
    EXPECT_EQ(saveNameField(dialog)->text(), QString());

    // The list still stands on 3 here, so the walk to 5 has two steps: 4 gives photo.vqd, and 5
    // keeps it.
    typeName(dialog, u"photo.jpg"_qs);
    pickType(dialog, 5); // through vqd, then all pictures keeps it
    EXPECT_EQ(saveNameField(dialog)->text(), u"photo.vqd"_qs);
    pickType(dialog, 0); // back up through every type to jpg
    EXPECT_EQ(saveNameField(dialog)->text(), u"photo.jpg"_qs);
}

// Taking the entry that is already shown still reports a pick, though the index does not change.
// On entry 5 that pick must leave photo.jpg as typed, and later typing and picking must work as
// before.
TEST_F(SaveDialogTest, PickingTheShownEntryAgainKeepsTheRule) {
    CDlg_XoFile dialog(nullptr, u"이미지 저장"_qs, FileTypeTable::BuildFilterString(false));
    dialog.setDirectory(QString::fromStdString(dir.Path()));
    dialog.show();
    pickType(dialog, 5);
    typeName(dialog, u"photo.jpg"_qs);
    // The list opened and its shown entry clicked again, then opened and taken with Enter.
    QComboBox* list = typeList(dialog);
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Enter" : "click");
        // Made anew in each round, so the count starts at 0 and exactly one signal is expected for
        // each way of picking.
        QSignalSpy picked(&dialog, &QFileDialog::filterSelected);
        list->showPopup();
        QAbstractItemView* view = list->view();
        // The popup has to be visible before its rows have a place to click and before it takes
        // the key.
        ASSERT_TRUE(WaitUntil([&] { return view->isVisible(); }));
        const QModelIndex shown = view->model()->index(list->currentIndex(), 0);
        view->setCurrentIndex(shown);
        if (byKey)
            QTest::keyClick(view, Qt::Key_Return);
        else
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(shown).center());
        // The pick may be reported only once the event loop has run, so it is waited for.
        ASSERT_TRUE(WaitUntil([&] { return picked.count() == 1; }));
        EXPECT_EQ(list->currentIndex(), 5);
        EXPECT_EQ(saveNameField(dialog)->text(), u"photo.jpg"_qs);
    }
    // A click in the list that picks nothing leaves typing as it was.
    QTest::qWait(20);
    typeName(dialog, u"other.jpg"_qs);
    // From 5 up to 1 the name passes through vqd, tif and gif before it ends as bmp.
    pickType(dialog, 1);
    EXPECT_EQ(saveNameField(dialog)->text(), u"other.bmp"_qs);
}

// The proposed name is the old one with vqd in place of its extension, and the list starts on vqd
// to match. The walk from 4 to 2 passes tif and ends on gif; both the name and the type index then
// come back through the arguments. The two folder arguments are empty, so the folder is the one in
// the name.
TEST_F(SaveDialogTest, PromptProposesVqdAndReturnsThePickedType) {
    std::u16string name = u16Field(dir.File("photo.jpg"));
    // A value no list entry has, so a type that was not written back can be told from a real
    // index.
    int type = -5;
    whenShown<CDlg_XoFile>([](CDlg_XoFile& dialog) {
        EXPECT_EQ(dialog.windowTitle(), u"이미지 저장"_qs);
        EXPECT_EQ(saveNameField(dialog)->text(), u"photo.vqd"_qs);
        EXPECT_EQ(typeList(dialog)->count(), 6);
        EXPECT_EQ(typeList(dialog)->currentText(), u"vqd (*.vqd)"_qs);
        pickType(dialog, 2);
        EXPECT_EQ(saveNameField(dialog)->text(), u"photo.gif"_qs);
        press(dialog, QDialogButtonBox::Save);
    });
    ASSERT_TRUE(PromptSaveFileName(nullptr, name, false, &type, {}, {}));
    EXPECT_EQ(name, u16Field(dir.File("photo.gif")));
    EXPECT_EQ(type, 2);
}

// With no name to go by, the dialog opens in the last folder, or in the start folder when the last
// one is empty. No type is picked in the first round, so 새그림 comes back without an extension and
// with type 0.
TEST_F(SaveDialogTest, EmptyNameStartsInTheLastFolderOnTheFirstEntry) {
    ScratchDir start;
    std::u16string name;
    int type = -5;
    whenShown<CDlg_XoFile>([](CDlg_XoFile& dialog) {
        EXPECT_EQ(saveNameField(dialog)->text(), QString());
        EXPECT_EQ(typeList(dialog)->currentIndex(), 0);
        typeName(dialog, u"새그림"_qs);
        press(dialog, QDialogButtonBox::Save);
    });
    ASSERT_TRUE(PromptSaveFileName(nullptr, name, false, &type, u16Field(dir.Path()),
                                   u16Field(start.Path())));
    EXPECT_EQ(name, u16Field(dir.File("새그림")));
    EXPECT_EQ(type, 0);

    // No last folder: the start folder.
    name.clear();
    whenShown<CDlg_XoFile>([](CDlg_XoFile& dialog) {
        typeName(dialog, u"b.bmp"_qs);
        pickType(dialog, 1);
        press(dialog, QDialogButtonBox::Save);
    });
    ASSERT_TRUE(PromptSaveFileName(nullptr, name, false, &type, {}, u16Field(start.Path())));
    EXPECT_EQ(name, u16Field(start.File("b.bmp")));
    EXPECT_EQ(type, 1);
}

// On Cancel the call returns false and leaves type at -5, yet name takes the field's text just as
// it stands, with no folder put before it.
TEST_F(SaveDialogTest, CancelLeavesTheFieldsTextInTheName) {
    std::u16string name = u16Field(dir.File("photo.jpg"));
    int type = -5;
    whenShown<CDlg_XoFile>([](CDlg_XoFile& dialog) {
        typeName(dialog, u"다른이름.tif"_qs);
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(PromptSaveFileName(nullptr, name, false, &type, {}, {}));
    EXPECT_EQ(name, u"다른이름.tif");
    EXPECT_EQ(type, -5);
}

TEST_F(SaveDialogTest, AnExistingFileIsReplacedOnlyAfterYes) {
    WriteFileBytes(dir.File("photo.vqd"), {1});
    std::u16string name = u16Field(dir.File("photo.vqd"));
    int type = -5;
    // Counts the questions: the first gets No, which leads back to the dialog and a second Save,
    // and the second gets Yes, which ends the prompt.
    int asked = 0;
    // Kept in a named std::function because the second round has to hand the same answer on again;
    // it refers to itself by reference and lives until the test ends.
    std::function<void(QMessageBox&)> answer = [&](QMessageBox& box) {
        ++asked;
        box.button(asked == 1 ? QMessageBox::No : QMessageBox::Yes)->click();
        if (asked == 1) {
            // Still in the dialog: press Save again.
            whenShown<CDlg_XoFile>([&](CDlg_XoFile& dialog) {
                whenShown<QMessageBox>(answer);
                press(dialog, QDialogButtonBox::Save);
            });
        }
    };
    whenShown<CDlg_XoFile>([&](CDlg_XoFile& dialog) {
        // Armed before the press, since the click on Save does not return until the question is
        // answered.
        whenShown<QMessageBox>(answer);
        press(dialog, QDialogButtonBox::Save);
    });
    ASSERT_TRUE(PromptSaveFileName(nullptr, name, false, &type, {}, {}));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(name, u16Field(dir.File("photo.vqd")));
    // No type was picked here, and the index that comes back is that of the all-pictures entry.
    EXPECT_EQ(type, 5);
}

// Save As in the running program: the frame's save prompt is this dialog, and the file
// written is of the type picked in it.
TEST_F(SaveDialogTest, SaveAsWritesThePickedTypeUnderTheShownName) {
    const std::string file = TestDataPath("jpeg/vgl_6434_0018a.bmp");
    ASSERT_TEST_DATA(file);
    ScratchDir home;
    setenv("BRISCA_HOME", home.Path().c_str(), 1);
    Locations::RemoveTempFolder();
    std::filesystem::copy_file(std::string(BRISCA_SOURCE_DIR) + "/res/" + kSettingsFileName,
                               home.File(kSettingsFileName));
    AppParts parts = MakeProgramParts();
    FillLeftOutParts(parts.frame);
    parts.updateHook.reset();
    // Dialogs that go through runModal are rejected at once. The save dialog does not go this way:
    // it really opens, and whenShown finds it.
    parts.runModal = [](QDialog&) { return int(QDialog::Rejected); };
    parts.showSplash = [](CMainFrame&, int) {};
    const QString picture = QString::fromStdString(file);
    auto app = std::make_unique<CVemoApp>(QStringList{QStringLiteral("brisca"), picture},
                                          std::move(parts));
    ASSERT_EQ(app->InitInstance(), CVemoApp::Start::Running);
    CMainFrame& frame = *app->MainFrame();
    ASSERT_TRUE(WaitForLongWork(frame));
    ASSERT_EQ(frame.Documents().Documents().size(), 1u);
    CVemoDoc& doc = *frame.Documents().Documents().front();

    // A full path typed in the field takes the file out of the folder the dialog opened in; the
    // later swap to gif changes the extension and keeps the folder.
    const QString target = QString::fromStdString(dir.File("저장본.jpg"));
    whenShown<CDlg_XoFile>([&](CDlg_XoFile& dialog) {
        EXPECT_EQ(saveNameField(dialog)->text(), u"vgl_6434_0018a.vqd"_qs);
        typeName(dialog, target);
        pickType(dialog, 2);
        EXPECT_EQ(saveNameField(dialog)->text(), QString::fromStdString(dir.File("저장본.gif")));
        press(dialog, QDialogButtonBox::Save);
    });
    EXPECT_TRUE(frame.ExecuteCommand(Cmd::kFileSaveAs));
    // The save may still be running as long work when the command returns, so the file is read
    // only after the wait.
    EXPECT_TRUE(WaitForLongWork(frame));
    const std::vector<uint8_t> bytes = ReadFileBytes(dir.File("저장본.gif"));
    // A GIF begins with six bytes, GIF87a or GIF89a. Four are compared, so either version passes,
    // and the size check keeps begin() + 4 inside the data.
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "GIF8");
    EXPECT_EQ(doc.GetPathName(), u16Field(dir.File("저장본.gif")));

    app->ExitInstance(0);
    app.reset();
    unsetenv("BRISCA_HOME");
}

// A picture of two layers saved as JPEG through Save As, then the program closed: the
// question comes, Yes opens this dialog on the layered name, and saving there keeps the
// layers and lets the program close without a second question.
TEST_F(SaveDialogTest, ClosingAfterAFlatSaveOfLayersOffersTheLayeredFile) {
    ScratchDir home;
    setenv("BRISCA_HOME", home.Path().c_str(), 1);
    Locations::RemoveTempFolder();
    std::filesystem::copy_file(std::string(BRISCA_SOURCE_DIR) + "/res/" + kSettingsFileName,
                               home.File(kSettingsFileName));
    WriteFileBytes(dir.File("layered2.bmp"), BmpFile(16, 12));
    AppParts parts = MakeProgramParts();
    auto prompts = std::make_unique<ScriptedPrompter>();
    // The reference is taken before the move. The object itself stays where it is, owned by the
    // program from then on, so prompter may be used until app is reset.
    ScriptedPrompter& prompter = *prompts;
    parts.frame.prompter = std::move(prompts);
    FillLeftOutParts(parts.frame);
    parts.updateHook.reset();
    parts.runModal = [](QDialog&) { return int(QDialog::Rejected); };
    parts.showSplash = [](CMainFrame&, int) {};
    const QString picture = QString::fromStdString(dir.File("layered2.bmp"));
    auto app = std::make_unique<CVemoApp>(QStringList{QStringLiteral("brisca"), picture},
                                          std::move(parts));
    ASSERT_EQ(app->InitInstance(), CVemoApp::Start::Running);
    CMainFrame& frame = *app->MainFrame();
    ASSERT_TRUE(WaitForLongWork(frame));
    ASSERT_EQ(frame.Documents().Documents().size(), 1u);
    CVemoDoc& doc = *frame.Documents().Documents().front();
    ASSERT_TRUE(frame.ExecuteCommand(Cmd::kLayerAdd));
    ASSERT_EQ(doc.GetLayerCount(), 2);

    whenShown<CDlg_XoFile>([&](CDlg_XoFile& dialog) {
        typeName(dialog, QString::fromStdString(dir.File("layered2")));
        pickType(dialog, 0);
        press(dialog, QDialogButtonBox::Save);
        // Were the dialog still open after Save, the command would stay blocked in it; rejecting
        // it lets the test go on and fail at the checks below.
        if (dialog.isVisible()) dialog.reject();
    });
    ASSERT_TRUE(frame.ExecuteCommand(Cmd::kFileSaveAs));
    EXPECT_TRUE(WaitForLongWork(frame));
    ASSERT_TRUE(FileExists(dir.File("layered2.jpg")));
    EXPECT_EQ(doc.GetPathName(), u16Field(dir.File("layered2.jpg")));
    // A JPEG holds one flat picture, so the layers are not in the saved file. The document keeps
    // its history after this save, and closing still asks.
    EXPECT_TRUE(doc.HasHistory());

    // One answer for one question; the list of messages below shows that no second one was asked.
    prompter.answers = {Prompter::kAnswerYes};
    bool offered = false;
    whenShown<CDlg_XoFile>([&](CDlg_XoFile& dialog) {
        offered = true;
        EXPECT_EQ(saveNameField(dialog)->text(), u"layered2.vqd"_qs);
        EXPECT_EQ(typeList(dialog)->currentText(), u"vqd (*.vqd)"_qs);
        // Into the test's folder, the type list walked off vqd and back.
        typeName(dialog, QString::fromStdString(dir.File("layered2")));
        // The list already stands on vqd, where pickType(4) alone would press no key and leave the
        // typed name without an extension. Going to 3 gives layered2.tif, and coming back to 4
        // gives layered2.vqd.
        pickType(dialog, 3);
        pickType(dialog, 4);
        EXPECT_EQ(saveNameField(dialog)->text(), QString::fromStdString(dir.File("layered2.vqd")));
        press(dialog, QDialogButtonBox::Save);
        if (dialog.isVisible()) dialog.reject();
    });
    // The save runs as long work; the close comes again once it has ended.
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(WaitForLongWork(frame));
    EXPECT_TRUE(offered);
    EXPECT_EQ(prompter.messages,
              std::vector<std::u16string>{u"[" + u16Field(dir.File("layered2.jpg")) +
                                          u"] 파일을 저장하시겠습니까?"});
    EXPECT_TRUE(frame.Documents().Documents().empty());
    ASSERT_TRUE(FileExists(dir.File("layered2.vqd")));
    // Read back into a separate document, so the two layers counted come from the file and not
    // from the open picture.
    FakeFrame reader;
    CVemoDoc reopened(reader.DocumentRoles());
    ASSERT_TRUE(reopened.OnOpenDocument(u16Field(dir.File("layered2.vqd"))));
    EXPECT_EQ(reopened.GetLayerCount(), 2);

    app->ExitInstance(0);
    app.reset();
    unsetenv("BRISCA_HOME");
}
