// Long work away from the window's thread: the worker runs it while the window keeps its
// events, the documents' commands wait for it, and what it writes or reads equals what the
// same command writes or reads at once.

#include "AppFakes.h"
#include "BmpFixture.h"
#include "DocumentFakes.h"
#include "ProgramTest.h"

#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DialogBar.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/VemoView.h"
#include "shell/qt/WindowWork.h"

#include <QProgressBar>
#include <QTest>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>

namespace {

bool waitUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 30000);
}

TEST(WindowWork, RunsOffTheWindowsThreadAndEndsOnIt) {
    TestApplication();
    WindowWork work;
    const std::thread::id window = std::this_thread::get_id();
    std::thread::id ranOn, endedOn;
    std::vector<std::string> order;
    ASSERT_TRUE(work.Start(
        [&](ProgressSink*) {
            ranOn = std::this_thread::get_id();
            return true;
        },
        [&](bool made) {
            endedOn = std::this_thread::get_id();
            order.push_back(made ? "done made" : "done failed");
        },
        nullptr));
    EXPECT_TRUE(work.Running());
    // A second work while one runs is refused; what asks to run after it waits.
    EXPECT_FALSE(work.Start([](ProgressSink*) { return true; }, nullptr, nullptr));
    work.AfterWork([&] { order.push_back("after"); });
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(waitUntil([&] { return !work.Running(); }));
    EXPECT_NE(ranOn, window);
    EXPECT_EQ(endedOn, window);
    EXPECT_EQ(order, (std::vector<std::string>{"done made", "after"}));
    work.AfterWork([&] { order.push_back("at once"); });
    EXPECT_EQ(order.back(), "at once");
}

// A command's second part starts from the first one's end: the window waits on through both,
// and what waited runs after the second.
TEST(WindowWork, ADoneThatStartsTheNextPartKeepsTheWindowWaiting) {
    TestApplication();
    WindowWork work;
    int starts = 0, ends = 0;
    QObject::connect(&work, &WindowWork::Started, [&] { ++starts; });
    QObject::connect(&work, &WindowWork::Ended, [&] { ++ends; });
    std::vector<std::string> order;
    ASSERT_TRUE(work.Start([](ProgressSink*) { return true; },
                           [&](bool) {
                               order.push_back("first");
                               EXPECT_TRUE(work.Start([](ProgressSink*) { return true; },
                                                      [&](bool) { order.push_back("second"); },
                                                      nullptr));
                           },
                           nullptr));
    work.AfterWork([&] { order.push_back("after"); });
    ASSERT_TRUE(waitUntil([&] { return !work.Running() && order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "after"}));
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(ends, 1);
}

TEST(WindowWork, AWorkThatRunsOutOfMemoryEndsAsAFailure) {
    TestApplication();
    WindowWork work;
    std::vector<std::string> order;
    work.SetOutOfMemory([&] { order.push_back("told"); });
    ASSERT_TRUE(work.Start([](ProgressSink*) -> bool { throw std::bad_alloc(); },
                           [&](bool made) { order.push_back(made ? "made" : "failed"); }, nullptr));
    ASSERT_TRUE(waitUntil([&] { return !work.Running(); }));
    EXPECT_EQ(order, (std::vector<std::string>{"failed", "told"}));
}

// The same picture opened where no worker runs: each command's work runs at once there.
struct OpenedAtOnce {
    explicit OpenedAtOnce(const std::u16string& path) : doc(frame) {
        frame.activeView = &view;
        view.document = &doc;
        doc.AddView(&view);
        opened = doc.OnOpenDocument(path);
    }
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc;
    bool opened = false;
};

class LongWorkAtTheWindow : public ProgramTest {
protected:
    void SetUp() override {
        AppParts parts = QuietParts();
        auto prompter = std::make_unique<ScriptedPrompter>();
        auto files = std::make_unique<ScriptedFileDialogs>();
        m_prompter = prompter.get();
        m_files = files.get();
        parts.frame.prompter = std::move(prompter);
        parts.frame.fileDialogs = std::move(files);
        StartProgram(std::move(parts));
    }

    CVemoDoc* openPhoto(const std::string& name, int width, int height) {
        WriteFileBytes(m_home.File(name), BmpFile(width, height));
        return frame->Documents().OpenDocumentFile(path(name));
    }
    std::u16string path(const std::string& name) {
        return ToU16String(QString::fromStdString(m_home.File(name)));
    }
    bool waitForWork() {
        return waitUntil([&] { return !frame->LongWorkRunning(); });
    }
    static std::vector<uint8_t> layerBytes(const CVemoDoc& doc) {
        const LayerRecord& r = doc.m_state.layers[doc.m_nCurLayer];
        std::vector<uint8_t> bytes(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
        bytes.insert(bytes.end(), r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
        return bytes;
    }

    ScriptedPrompter* m_prompter = nullptr;
    ScriptedFileDialogs* m_files = nullptr;
};

// 새이름으로 저장 writes on the worker: meanwhile the commands are greyed and refused, the bar
// moves and the view shows what it showed; the file is the one an immediate save writes.
TEST_F(LongWorkAtTheWindow, ASaveWritesOnTheWorkerWhileTheCommandsWait) {
    CVemoDoc* doc = openPhoto("photo.bmp", 40, 30);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    m_files->saveNames = {path("worker.bmp")};
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileSaveAs));
    ASSERT_TRUE(frame->LongWorkRunning());
    EXPECT_FALSE(frame->UpdateCommand(Cmd::kEditUndo).enabled);
    EXPECT_FALSE(frame->ExecuteCommand(Cmd::kInvert));
    EXPECT_TRUE(frame->UpdateCommand(Cmd::kAppAbout).enabled);
    ASSERT_NE(frame->GetDlgBar(), nullptr);
    EXPECT_EQ(frame->GetDlgBar()->m_wndProgress->maximum(), 0);
    auto* view =
        qobject_cast<CVemoView*>(frame->Documents().Children(*doc).front()->GetViewWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->HoldsPicture());

    ASSERT_TRUE(waitForWork());
    EXPECT_FALSE(view->HoldsPicture());
    EXPECT_EQ(frame->GetDlgBar()->m_wndProgress->maximum(), 100);
    EXPECT_TRUE(m_prompter->messages.empty());
    EXPECT_EQ(doc->GetPathName(), path("worker.bmp"));
    EXPECT_FALSE(doc->m_bHasHistory);
    ASSERT_TRUE(doc->SaveToFile(path("at-once.bmp")));
    EXPECT_EQ(ReadFileBytes(m_home.File("worker.bmp")), ReadFileBytes(m_home.File("at-once.bmp")));
    EXPECT_TRUE(frame->UpdateCommand(Cmd::kEditUndo).enabled);
}

// A save that fails on the worker says so when it ends, and the picture still asks to be
// saved.
TEST_F(LongWorkAtTheWindow, ASaveThatFailsOnTheWorkerSaysSoAtItsEnd) {
    CVemoDoc* doc = openPhoto("photo.bmp", 20, 10);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    m_files->saveNames = {path("no-such-folder/out.bmp")};
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileSaveAs));
    ASSERT_TRUE(waitForWork());
    ASSERT_EQ(m_prompter->messages.size(), 1u);
    EXPECT_NE(m_prompter->messages[0].find(u"파일을 저장할 수 없습니다."), std::u16string::npos);
    EXPECT_TRUE(doc->m_bHasHistory);
}

// Closing the program while a work runs waits for it and then asks about the pictures as
// before.
TEST_F(LongWorkAtTheWindow, ClosingDuringAWorkWaitsAndThenAsks) {
    CVemoDoc* unsaved = openPhoto("other.bmp", 16, 16);
    ASSERT_NE(unsaved, nullptr);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    CVemoDoc* doc = openPhoto("photo.bmp", 30, 20);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    m_files->saveNames = {path("saved.bmp")};
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileSaveAs));
    ASSERT_TRUE(frame->LongWorkRunning());
    m_prompter->answers.assign(4, Prompter::kAnswerCancel);
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(m_prompter->messages.empty()); // nothing asked while the work runs
    ASSERT_TRUE(waitForWork());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_prompter->messages, std::vector<std::u16string>{u"[" + path("other.bmp") +
                                                                u"] 파일을 저장하시겠습니까?"});
    EXPECT_TRUE(FileExists(m_home.File("saved.bmp")));
    EXPECT_EQ(frame->Documents().Documents().size(), 1u); // the saved one closed, as asked
    m_prompter->answers.clear();
}

// 열기 reads the file on the worker; the window that comes holds the picture an immediate
// open gives.
TEST_F(LongWorkAtTheWindow, AnOpenReadsOnTheWorkerAndShowsTheSamePicture) {
    WriteFileBytes(m_home.File("photo.bmp"), BmpFile(33, 21));
    CVemoDoc* opened = nullptr;
    bool told = false;
    QImage firstPaint;
    frame->Documents().OpenDocumentFileAsLongWork(path("photo.bmp"), [&](CVemoDoc* doc) {
        opened = doc;
        told = true;
        // The window's first paint, before any other event.
        if (auto* view = doc ? qobject_cast<CVemoView*>(
                                   frame->Documents().Children(*doc).front()->GetViewWidget())
                             : nullptr)
            firstPaint = view->viewport()->grab().toImage();
    });
    EXPECT_TRUE(frame->LongWorkRunning());
    EXPECT_TRUE(frame->Documents().Documents().empty());
    ASSERT_TRUE(waitForWork());
    ASSERT_TRUE(told);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetPathName(), path("photo.bmp"));
    EXPECT_EQ(frame->GetActiveVemoDoc(), opened);
    EXPECT_EQ(opened->History().Position(), 0);

    CVemoDoc atOnce(*frame);
    ASSERT_TRUE(atOnce.OnOpenDocument(path("photo.bmp")));
    EXPECT_EQ(layerBytes(*opened), layerBytes(atOnce));
    // Its window's first paint shows it in the middle of the window, where later ones do.
    ASSERT_GT(firstPaint.width(), 33 * opened->m_dZoom + 10);
    EXPECT_EQ(firstPaint.pixelColor(firstPaint.width() / 2, firstPaint.height() / 2),
              QColor(50, 100, 200));

    // A file that cannot be read says so when the work ends and opens nothing.
    WriteFileBytes(m_home.File("broken.bmp"), {'B', 'M', 1, 2});
    told = false;
    frame->Documents().OpenDocumentFileAsLongWork(path("broken.bmp"), [&](CVemoDoc* doc) {
        opened = doc;
        told = true;
    });
    ASSERT_TRUE(waitForWork());
    ASSERT_TRUE(told);
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(frame->Documents().Documents().size(), 1u);
    ASSERT_EQ(m_prompter->messages.size(), 1u);
    EXPECT_NE(m_prompter->messages[0].find(u"해당 파일을 열 수 없습니다."), std::u16string::npos);
}

// 이미지 크기 and a filter pass run on the worker; the picture and its history come out as
// where they run at once.
TEST_F(LongWorkAtTheWindow, AResizeAndAFilterOnTheWorkerGiveThePixelsOfAnImmediateRun) {
    CVemoDoc* doc = openPhoto("photo.bmp", 40, 30);
    ASSERT_NE(doc, nullptr);
    OpenedAtOnce atOnce(path("photo.bmp"));
    ASSERT_TRUE(atOnce.opened);

    EXPECT_TRUE(doc->ApplyImageSize(72, 80, 60));
    EXPECT_TRUE(frame->LongWorkRunning());
    EXPECT_EQ(doc->History().Position(), 0); // the step comes with the end
    ASSERT_TRUE(waitForWork());
    ASSERT_TRUE(atOnce.doc.ApplyImageSize(72, 80, 60));
    EXPECT_EQ(doc->m_state.canvasWidth, 80);
    EXPECT_EQ(doc->m_state.canvasHeight, 60);
    EXPECT_EQ(doc->History().Position(), atOnce.doc.History().Position());
    EXPECT_EQ(layerBytes(*doc), layerBytes(atOnce.doc));

    doc->ApplyBlur(3);
    EXPECT_TRUE(frame->LongWorkRunning());
    ASSERT_TRUE(waitForWork());
    atOnce.doc.ApplyBlur(3);
    EXPECT_FALSE(doc->m_bFilterFailed);
    EXPECT_EQ(layerBytes(*doc), layerBytes(atOnce.doc));
    const LayerRecord& shown = doc->m_state.layers[doc->m_nCurLayer];
    const LayerRecord& expected = atOnce.doc.m_state.layers[atOnce.doc.m_nCurLayer];
    EXPECT_EQ(std::vector<uint8_t>(doc->m_state.workColour.get(),
                                   doc->m_state.workColour.get() + shown.colourBytes),
              std::vector<uint8_t>(atOnce.doc.m_state.workColour.get(),
                                   atOnce.doc.m_state.workColour.get() + expected.colourBytes));
    EXPECT_TRUE(m_prompter->messages.empty());
}

// Every layer of the order, its planes and its place, the current one and the history's
// steps: what a layer-stack command leaves.
std::vector<std::string> stackAndHistory(CVemoDoc& doc) {
    std::vector<std::string> lines;
    for (int layer = doc.m_nHeadLayer; LayerStack::IsValidLayer(layer);
         layer = doc.m_state.layers[layer].nextLayer) {
        const LayerRecord& r = doc.m_state.layers[layer];
        std::string line = "layer " + std::to_string(layer) + " " + std::to_string(r.width) + "x" +
                           std::to_string(r.height) + " at " + std::to_string(r.posX) + "," +
                           std::to_string(r.posY) + " kind " + std::to_string(r.kind) +
                           " visible " + std::to_string(r.visible);
        line.append(reinterpret_cast<const char*>(r.colourRows.get()), size_t(r.colourBytes));
        line.append(reinterpret_cast<const char*>(r.alphaPlane.get()), size_t(r.alphaBytes));
        const LayerRecord& c = doc.m_committed.layers[layer];
        if (c.colourRows && c.colourBytes == r.colourBytes)
            line += std::memcmp(c.colourRows.get(), r.colourRows.get(), size_t(r.colourBytes)) == 0
                        ? " committed"
                        : " uncommitted";
        lines.push_back(std::move(line));
    }
    lines.push_back("current " + std::to_string(doc.m_nCurLayer) + " layers " +
                    std::to_string(doc.GetLayerCount()));
    for (int i = 0; i <= doc.History().Position(); ++i)
        lines.push_back("step " + ToQString(doc.StepName(i)).toStdString());
    return lines;
}

// 레이어 복제, 붙여넣기, 병합 and 떡이미지 run their pixel work on the worker: each leaves the
// layers, the current layer and the history that the same command leaves where it runs at
// once.
TEST_F(LongWorkAtTheWindow, TheLayerStackCommandsOnTheWorkerLeaveWhatAnImmediateRunLeaves) {
    CVemoDoc* doc = openPhoto("photo.bmp", 40, 30);
    ASSERT_NE(doc, nullptr);
    OpenedAtOnce atOnce(path("photo.bmp"));
    ASSERT_TRUE(atOnce.opened);
    struct Case {
        const char* name;
        int command;
        bool onTheWorker;
        std::function<void(CVemoDoc&)> atOnce;
        // Done to both documents first.
        std::function<void(CVemoDoc&)> prepare = nullptr;
    };
    const auto headCurrent = [](CVemoDoc& d) { d.SetCurrentLayer(d.m_nHeadLayer); };
    // A selection away from the layer's middle, with a feather to soften it.
    const auto select = [&](CVemoDoc& d) {
        frame->m_nToolFeather = atOnce.frame.m_nToolFeather = 2;
        ASSERT_TRUE(d.ResizeSelectionMask(d.m_nCurLayer));
        const LayerRecord& r = d.m_state.layers[d.m_nCurLayer];
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                d.m_state.selectionMask[y * r.width + x] = x >= 3 && x <= 20 && y >= 2 && y <= 12;
        d.m_bSelectionActive = 1;
    };
    const Case cases[] = {
        {"duplicate", Cmd::kLayerDuplicate, true, [](CVemoDoc& d) { d.OnLayerDuplicate(); }},
        {"invert the copy", Cmd::kInvert, false, [](CVemoDoc& d) { d.OnInvertColors(); }},
        {"copy", Cmd::kEditCopy, false, [](CVemoDoc& d) { d.OnEditCopy(); }},
        {"paste", Cmd::kEditPaste, true, [](CVemoDoc& d) { d.OnEditPaste(); }},
        {"merge up", Cmd::kMergeUp, true, [](CVemoDoc& d) { d.OnLayerMergeUp(); }},
        {"duplicate again", Cmd::kLayerDuplicate, true, [](CVemoDoc& d) { d.OnLayerDuplicate(); }},
        {"merge down from the photo", Cmd::kMergeDown, true,
         [](CVemoDoc& d) { d.OnLayerMergeDown(); }, headCurrent},
        {"duplicate once more", Cmd::kLayerDuplicate, true,
         [](CVemoDoc& d) { d.OnLayerDuplicate(); }},
        {"flatten", Cmd::kFlattenImage, true, [](CVemoDoc& d) { d.OnFlattenImage(); }},
        {"duplicate a feathered selection", Cmd::kLayerDuplicate, true,
         [](CVemoDoc& d) { d.OnLayerDuplicate(); }, select},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare) {
            c.prepare(*doc);
            c.prepare(atOnce.doc);
        }
        const int position = doc->History().Position();
        EXPECT_TRUE(frame->ExecuteCommand(c.command));
        if (c.onTheWorker) {
            EXPECT_TRUE(frame->LongWorkRunning());
            EXPECT_EQ(doc->History().Position(), position); // the step comes with the end
        }
        ASSERT_TRUE(waitForWork());
        c.atOnce(atOnce.doc);
        EXPECT_EQ(stackAndHistory(*doc), stackAndHistory(atOnce.doc));
    }
    EXPECT_EQ(doc->GetLayerCount(), 2);
    EXPECT_TRUE(m_prompter->messages.empty());
}

// While a layer-stack command's work runs, a second command on the document is refused and
// changes nothing; the first ends as it would alone.
TEST_F(LongWorkAtTheWindow, ACommandWhileALayerCommandRunsIsRefused) {
    CVemoDoc* doc = openPhoto("photo.bmp", 40, 30);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kLayerDuplicate));
    ASSERT_TRUE(frame->LongWorkRunning());
    for (const int second : {Cmd::kLayerDuplicate, Cmd::kMergeUp, Cmd::kFlattenImage,
                             Cmd::kEditPaste, Cmd::kEditUndo}) {
        EXPECT_FALSE(frame->UpdateCommand(second).enabled) << second;
        EXPECT_FALSE(frame->ExecuteCommand(second)) << second;
    }
    EXPECT_EQ(doc->GetLayerCount(), 1);
    ASSERT_TRUE(waitForWork());
    EXPECT_EQ(doc->GetLayerCount(), 2);
    EXPECT_EQ(doc->History().Position(), 1);
    EXPECT_TRUE(m_prompter->messages.empty());
}

// Several files chosen at once open one after another, each after the one before.
TEST_F(LongWorkAtTheWindow, FilesChosenTogetherOpenInTurn) {
    WriteFileBytes(m_home.File("a.bmp"), BmpFile(8, 8));
    WriteFileBytes(m_home.File("b.bmp"), BmpFile(9, 7));
    m_files->toOpen = {path("a.bmp"), path("b.bmp")};
    frame->Documents().OpenDocumentFileAsLongWork(path("a.bmp"));
    frame->Documents().OpenDocumentFileAsLongWork(path("b.bmp"));
    ASSERT_TRUE(waitUntil([&] { return frame->Documents().Documents().size() == 2; }));
    ASSERT_TRUE(waitForWork());
    EXPECT_TRUE(m_prompter->messages.empty());
    EXPECT_EQ(frame->Documents().Documents()[1]->GetPathName(), path("b.bmp"));
}

} // namespace
