// Every way a picture comes into a window meets every way it leaves, with the program's own
// canvas view, so that a view, its frame or its document used after its end shows under
// AddressSanitizer. Each case starts the program afresh, as a user would.

#include "AppFakes.h"
#include "BmpFixture.h"
#include "LongWorkWait.h"
#include "ProgramTest.h"

#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DefaultParts.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/FileBrowser.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <ostream>

namespace {

enum class OpenPath {
    CommandLine,
    OpenCommand,
    Browser,
    Drop,
    RecentFile,
    CutToNew,
    MovieFile,
    MovieScratch
};
enum class ClosePath { FileClose, CloseAll, CloseBox, Exit, ProgramEnd, MovieClose, FailedOpen };

const char* name(OpenPath path) {
    static const char* const kNames[] = {"command line", "open",         "browser",
                                         "drop",         "recent file",  "cut to new",
                                         "movie file",   "movie scratch"};
    return kNames[int(path)];
}

const char* name(ClosePath path) {
    static const char* const kNames[] = {"close",       "close all",   "close box",  "exit",
                                         "program end", "movie close", "failed open"};
    return kNames[int(path)];
}

struct LifetimeCase {
    OpenPath open;
    ClosePath close;
};

std::ostream& operator<<(std::ostream& out, const LifetimeCase& c) {
    return out << name(c.open) << " + " << name(c.close);
}

void flushDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The open command's choice: scripted for the file dialog, the real thumbnail browser with
// the scripted file clicked for the browser.
class ChoosingFileDialogs : public QtFileDialogs {
public:
    std::vector<std::u16string> ChooseFilesToOpen(const PanelRoles& roles,
                                                  int browserKind) override {
        if (browserKind != 1) return {path};
        const QFileInfo file(ToQString(path));
        const DocumentFrame& frame = roles.roles;
        frame.settings.m_strLastFolder = ToU16String(file.absolutePath());
        return OpenWithBrowser(roles.ui.DialogOwner(), frame.settings.m_strLastFolder,
                               frame.program.m_szStartFolder, frame.resources.GetPrompter(),
                               roles.ui.NormalFont(), [&](QDialog& dialog) {
                                   auto& browser = dynamic_cast<CDlg_FileOpen&>(dialog);
                                   for (int k = 0; k < browser.ShownCount(); ++k)
                                       if (browser.CellName(k) == file.fileName())
                                           browser.OnCell(k, false);
                                   return int(QDialog::Accepted);
                               });
    }
    std::optional<ColorRef> ChooseColour(const PanelRoles&, ColorRef) override {
        return std::nullopt;
    }
    std::u16string path;
};

class DocumentLifetime : public ProgramTest, public ::testing::WithParamInterface<LifetimeCase> {
protected:
    void Start(const QStringList& arguments) {
        AppParts parts = QuietParts();
        auto prompter = std::make_unique<ScriptedPrompter>();
        auto files = std::make_unique<ChoosingFileDialogs>();
        m_prompter = prompter.get();
        m_files = files.get();
        parts.frame.prompter = std::move(prompter);
        parts.frame.fileDialogs = std::move(files);
        parts.frame.clipboard = std::make_unique<FakeAppClipboard>();
        StartProgram(std::move(parts), kSettingsFileName, arguments);
    }

    std::u16string Picture(const std::string& fileName, bool readable) {
        const std::string path = m_home.File(fileName);
        if (readable)
            WriteFileBytes(path, BmpFile(12, 9));
        else
            WriteFileBytes(path, std::vector<uint8_t>(64, 0x5A));
        return ToU16String(QString::fromStdString(path));
    }

    CDocManager& Docs() { return frame->Documents(); }

    // Opens a picture the way the case says; null when it did not open.
    CVemoDoc* Open(OpenPath path, bool readable) {
        const std::u16string file = Picture(readable ? "photo.bmp" : "broken.jpg", readable);
        switch (path) {
        case OpenPath::CommandLine:
            Start({QStringLiteral("brisca"), ToQString(file)});
            break;
        case OpenPath::OpenCommand:
        case OpenPath::Browser:
            Start({QStringLiteral("brisca")});
            frame->m_nBrowserKind = path == OpenPath::Browser ? 1 : 0;
            m_files->path = file;
            EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileOpen));
            break;
        case OpenPath::Drop: {
            Start({QStringLiteral("brisca")});
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(ToQString(file))});
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(frame, &enter);
            EXPECT_TRUE(enter.isAccepted());
            QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(frame, &drop);
            EXPECT_TRUE(drop.isAccepted());
            break;
        }
        case OpenPath::RecentFile: {
            Start({QStringLiteral("brisca")});
            const std::u16string good = Picture("photo.bmp", true);
            CVemoDoc* first = Docs().OpenDocumentFile(good);
            EXPECT_NE(first, nullptr);
            if (first) Docs().CloseDocument(*first);
            flushDeferredDeletes();
            // A file gone since it was opened is the recent list's own failure.
            if (!readable) std::filesystem::remove(ToQString(good).toStdString());
            EXPECT_TRUE(frame->ExecuteCommand(CVemoApp::kFirstRecentFileId));
            break;
        }
        case OpenPath::CutToNew: {
            Start({QStringLiteral("brisca")});
            CVemoDoc* source = Docs().OpenDocumentFile(Picture("source.bmp", true));
            EXPECT_NE(source, nullptr);
            if (!source) return nullptr;
            // The whole picture selected.
            EXPECT_TRUE(source->ResizeSelectionMask(0));
            source->SetSelectionActive(true);
            EXPECT_TRUE(frame->ExecuteCommand(Cmd::kEditCutToNew));
            CVemoDoc* made = frame->GetActiveVemoDoc();
            return made == source ? nullptr : made;
        }
        case OpenPath::MovieFile:
            Start({QStringLiteral("brisca")});
            return Docs().OpenNewDocumentFile(file, {.quiet = true});
        case OpenPath::MovieScratch:
            Start({QStringLiteral("brisca")});
            frame->m_nNewWidth = 64;
            frame->m_nNewHeight = 48;
            return Docs().OpenNewDocument();
        }
        // The file is read as the frame's long work.
        EXPECT_TRUE(WaitForLongWork(*frame));
        return Docs().FindDocument(file);
    }

    void Close(ClosePath path, CVemoDoc& doc) {
        // Every question gets No: the work is thrown away, as the user asked.
        doc.MarkNotInAnyFile();
        m_prompter->answers.assign(4, Prompter::kAnswerNo);
        switch (path) {
        case ClosePath::FileClose:
            EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileClose));
            break;
        case ClosePath::CloseAll:
            EXPECT_TRUE(frame->ExecuteCommand(Cmd::kWindowCloseAll));
            break;
        case ClosePath::CloseBox:
            EXPECT_TRUE(Docs().ActiveChild()->close());
            break;
        case ClosePath::Exit:
            EXPECT_TRUE(frame->ExecuteCommand(Cmd::kAppExit));
            break;
        case ClosePath::ProgramEnd:
            return; // the test's end takes the program down with it
        case ClosePath::MovieClose:
            Docs().CloseDocument(doc);
            break;
        case ClosePath::FailedOpen:
            break;
        }
    }

    ScriptedPrompter* m_prompter = nullptr;
    ChoosingFileDialogs* m_files = nullptr;
};

TEST_P(DocumentLifetime, EveryOpenMeetsEveryClose) {
    const LifetimeCase c = GetParam();
    const bool fails = c.close == ClosePath::FailedOpen;
    CVemoDoc* doc = Open(c.open, !fails);
    ASSERT_NE(frame, nullptr);
    const size_t others = c.open == OpenPath::CutToNew ? 1 : 0;
    if (fails) {
        EXPECT_EQ(doc, nullptr);
        EXPECT_EQ(m_prompter->messages.size(), c.open == OpenPath::MovieFile ? 0u : 1u);
    } else {
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(Docs().Documents().size(), others + 1);
        ASSERT_EQ(Docs().Children(*doc).size(), 1u);
        // Deferred work of the view (its repaint and timers) runs while it is shown.
        QCoreApplication::processEvents();
        Close(c.close, *doc);
    }
    flushDeferredDeletes();
    QCoreApplication::processEvents();
    if (c.close == ClosePath::ProgramEnd) return;
    const size_t left = c.close == ClosePath::CloseAll || c.close == ClosePath::Exit ? 0 : others;
    EXPECT_EQ(Docs().Documents().size(), left);
    EXPECT_EQ(frame->GetMdiArea().subWindowList().size(), qsizetype(left));
    if (c.close == ClosePath::Exit) return;
    // The program goes on: another picture opens and closes in the same run.
    CVemoDoc* next = Docs().OpenDocumentFile(Picture("next.bmp", true));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(frame->GetActiveVemoDoc(), next);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileClose));
    flushDeferredDeletes();
}

std::vector<LifetimeCase> allCases() {
    std::vector<LifetimeCase> cases;
    for (OpenPath open :
         {OpenPath::CommandLine, OpenPath::OpenCommand, OpenPath::Browser, OpenPath::Drop,
          OpenPath::RecentFile, OpenPath::CutToNew, OpenPath::MovieFile, OpenPath::MovieScratch})
        for (ClosePath close :
             {ClosePath::FileClose, ClosePath::CloseAll, ClosePath::CloseBox, ClosePath::Exit,
              ClosePath::ProgramEnd, ClosePath::MovieClose, ClosePath::FailedOpen}) {
            // A new picture of the program's own has no file that could fail to open.
            const bool made = open == OpenPath::CutToNew || open == OpenPath::MovieScratch;
            if (!(made && close == ClosePath::FailedOpen)) cases.push_back({open, close});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(OpenAndClose, DocumentLifetime, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<LifetimeCase>& info) {
                             std::string text =
                                 std::string(name(info.param.open)) + "_" + name(info.param.close);
                             for (char& ch : text)
                                 if (ch == ' ') ch = '_';
                             return text;
                         });

// A closed document whose window waits for its deferred deletion stays until the window
// and its view are gone; the view never reaches a document that went before it.
TEST_F(DocumentLifetime, AClosedDocumentOutlivesItsWaitingWindow) {
    Start({QStringLiteral("brisca")});
    CVemoDoc* doc = Docs().OpenDocumentFile(Picture("photo.bmp", true));
    ASSERT_NE(doc, nullptr);
    QPointer<CChildFrame> child = Docs().ActiveChild();
    QPointer<QWidget> view = child->GetViewWidget();
    Docs().CloseDocument(*doc);
    EXPECT_TRUE(Docs().Documents().empty());
    ASSERT_FALSE(child.isNull());
    EXPECT_TRUE(child->isHidden());
    // The document stands while the window waits, and a late update reaches no view.
    EXPECT_EQ(&child->GetDocument(), doc);
    doc->UpdateAllViews(0);
    flushDeferredDeletes();
    EXPECT_TRUE(child.isNull());
    EXPECT_TRUE(view.isNull());
}

} // namespace
