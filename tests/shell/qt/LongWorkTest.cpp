// Long work away from the window's thread: the worker runs it while the window keeps its
// events, the documents' commands wait for it, and what it writes or reads equals what the
// same command writes or reads at once.

#include "AppFakes.h"
#include "BmpFixture.h"
#include "DocumentFakes.h"
#include "EventWaits.h"
#include "FrameStandIns.h"
#include "ProgramTest.h"

#include "document/HistorySteps.h"
#include "document/VemoDoc.h"
#include "image/ZuGrim.h"
#include "platform/Rand15.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DialogBar.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/VemoView.h"
#include "shell/qt/WindowWork.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

bool waitUntil(const std::function<bool()>& done) {
    return WaitUntil(done);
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
    explicit OpenedAtOnce(const std::u16string& path) : doc(frame.DocumentRoles()) {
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

// Counts the events of one type that reach the object it filters.
class EventCounter : public QObject {
public:
    EventCounter(QEvent::Type type, int& count) : m_type(type), m_count(count) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type) ++m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int& m_count;
};

class LongWorkAtTheWindow : public ProgramTest {
protected:
    void SetUp() override { start(nullptr); }
    void start(std::unique_ptr<FrameDialogServices> dialogs) {
        AppParts parts = QuietParts();
        m_prompter = Install<ScriptedPrompter>(parts.frame.prompter);
        m_files = Install<ScriptedFileDialogs>(parts.frame.fileDialogs);
        if (dialogs) parts.frame.dialogs = std::move(dialogs);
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
    CVemoView* viewOf(CVemoDoc& doc) {
        return qobject_cast<CVemoView*>(frame->Documents().Children(doc).front()->GetViewWidget());
    }
    // The colour at the middle of what the canvas shows now.
    static QColor centreShown(CVemoView& view) {
        const QImage shown = view.viewport()->grab().toImage();
        return shown.pixelColor(shown.width() / 2, shown.height() / 2);
    }
    // The current layer painted black, as a command's change of the picture.
    static void paintBlack(CVemoDoc& doc) {
        LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
        std::memset(r.colourRows.get(), 0, size_t(r.colourBytes));
        DocumentFixture::State(doc).MarkLayerChanged(doc.CurLayer());
        doc.SetRedraw(true);
    }
    // A work that runs until released is set.
    static LongWork::Work workUntil(std::atomic<bool>& released) {
        return [&released](ProgressSink*) {
            while (!released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        };
    }
    static std::vector<uint8_t> layerBytes(const CVemoDoc& doc) {
        const LayerRecord& r = doc.State().layers[doc.CurLayer()];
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
    CVemoView* view = viewOf(*doc);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->HoldsPicture());

    ASSERT_TRUE(waitForWork());
    EXPECT_FALSE(view->HoldsPicture());
    EXPECT_EQ(frame->GetDlgBar()->m_wndProgress->maximum(), 100);
    EXPECT_TRUE(m_prompter->messages.empty());
    EXPECT_EQ(doc->GetPathName(), path("worker.bmp"));
    EXPECT_FALSE(doc->HasHistory());
    ASSERT_TRUE(doc->SaveToFile(path("at-once.bmp")));
    EXPECT_EQ(ReadFileBytes(m_home.File("worker.bmp")), ReadFileBytes(m_home.File("at-once.bmp")));
    EXPECT_TRUE(frame->UpdateCommand(Cmd::kEditUndo).enabled);
}

// A command whose work comes in parts shows, during each part, what the part before left.
TEST_F(LongWorkAtTheWindow, AWorkInPartsShowsWhatEachPartLeft) {
    CVemoDoc* doc = openPhoto("photo.bmp", 40, 30);
    ASSERT_NE(doc, nullptr);
    CVemoView* view = viewOf(*doc);
    ASSERT_NE(view, nullptr);
    const auto centre = [&] { return centreShown(*view); };
    ASSERT_EQ(centre(), QColor(50, 100, 200));
    std::atomic<bool> released{false};
    frame->RunLongWork([](ProgressSink*) { return true; },
                       [&](bool) {
                           // The first part's end: the picture is black now.
                           paintBlack(*doc);
                           frame->RunLongWork(workUntil(released), [](bool) {});
                       });
    ASSERT_TRUE(waitUntil([&] { return view->HoldsPicture() && centre() == QColor(0, 0, 0); }));
    released = true;
    ASSERT_TRUE(waitForWork());
    EXPECT_EQ(centre(), QColor(0, 0, 0));
}

// A command that changes the picture before its work starts (the rotation's release builds
// the empty turned layer first) shows, while the work runs, what the canvas showed.
TEST_F(LongWorkAtTheWindow, AWorkShowsWhatTheCanvasShowedNotWhatItsCommandBegan) {
    CVemoDoc* doc = openPhoto("photo.bmp", 40, 30);
    ASSERT_NE(doc, nullptr);
    CVemoView* view = viewOf(*doc);
    ASSERT_NE(view, nullptr);
    const auto centre = [&] { return centreShown(*view); };
    ASSERT_EQ(centre(), QColor(50, 100, 200));
    paintBlack(*doc);
    std::atomic<bool> released{false};
    frame->RunLongWork(workUntil(released), [](bool) {});
    ASSERT_TRUE(view->HoldsPicture());
    EXPECT_EQ(centre(), QColor(50, 100, 200));
    released = true;
    ASSERT_TRUE(waitForWork());
    EXPECT_EQ(centre(), QColor(0, 0, 0));
}

// A menu opens from the pointer during a work, as the window system delivers it: through
// the window, not straight to the menu bar.
TEST_F(LongWorkAtTheWindow, AMenuOpensFromAClickDuringAWork) {
    CVemoDoc* doc = openPhoto("photo.bmp", 40, 30);
    ASSERT_NE(doc, nullptr);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    QWidget* canvas = viewOf(*doc)->viewport();
    int presses = 0;
    EventCounter counter(QEvent::MouseButtonPress, presses);
    canvas->installEventFilter(&counter);
    std::atomic<bool> released{false};
    frame->RunLongWork(workUntil(released), [](bool) {});
    // The canvas, under the same window, hears nothing.
    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {},
                      canvas->mapTo(frame, canvas->rect().center()));
    EXPECT_EQ(presses, 0);
    QMenuBar* bar = frame->menuBar();
    const QPoint at = bar->mapTo(frame, bar->actionGeometry(bar->actions().front()).center());
    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(
        WaitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* first = menu->actions().front(); // 새파일
    EXPECT_FALSE(first->isEnabled());
    released = true;
    ASSERT_TRUE(waitForWork());
    // Still open, it offers what the end of the work allows.
    EXPECT_TRUE(first->isEnabled());
    menu->close();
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
    EXPECT_TRUE(doc->HasHistory());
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
    // The quit was cancelled: the saved one stays open too.
    EXPECT_EQ(frame->Documents().Documents().size(), 2u);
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
        if (CVemoView* view = doc ? viewOf(*doc) : nullptr)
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

    CVemoDoc atOnce(frame->DocumentRoles());
    ASSERT_TRUE(atOnce.OnOpenDocument(path("photo.bmp")));
    EXPECT_EQ(layerBytes(*opened), layerBytes(atOnce));
    // Its window's first paint shows it in the middle of the window, where later ones do.
    ASSERT_GT(firstPaint.width(), 33 * opened->Zoom() + 10);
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
    EXPECT_EQ(doc->State().canvasWidth, 80);
    EXPECT_EQ(doc->State().canvasHeight, 60);
    EXPECT_EQ(doc->History().Position(), atOnce.doc.History().Position());
    EXPECT_EQ(layerBytes(*doc), layerBytes(atOnce.doc));

    doc->ApplyBlur(3);
    EXPECT_TRUE(frame->LongWorkRunning());
    ASSERT_TRUE(waitForWork());
    atOnce.doc.ApplyBlur(3);
    EXPECT_FALSE(doc->FilterFailed());
    EXPECT_EQ(layerBytes(*doc), layerBytes(atOnce.doc));
    const LayerRecord& shown = doc->State().layers[doc->CurLayer()];
    const LayerRecord& expected = atOnce.doc.State().layers[atOnce.doc.CurLayer()];
    EXPECT_EQ(std::vector<uint8_t>(doc->State().workColour.get(),
                                   doc->State().workColour.get() + shown.colourBytes),
              std::vector<uint8_t>(atOnce.doc.State().workColour.get(),
                                   atOnce.doc.State().workColour.get() + expected.colourBytes));
    EXPECT_TRUE(m_prompter->messages.empty());
}

// A photo of varied colours, so that every adjustment changes its pixels.
std::vector<uint8_t> variedPhoto(int width, int height) {
    std::vector<uint8_t> file = BmpFile(width, height);
    for (size_t i = 54; i < file.size(); ++i)
        file[i] = uint8_t((uint32_t(i) * 2654435761u) >> 13);
    return file;
}

std::vector<uint8_t> planeBytes(const uint8_t* plane, int64_t bytes) {
    return plane ? std::vector<uint8_t>(plane, plane + bytes) : std::vector<uint8_t>();
}

// The shadow dialog's OK with a shadow set, and the brightness and colour dialogs' answers.
class AdjustmentDialogs : public CancelledDialogs {
public:
    bool RunLayerEffectDialog(CVemoDoc& doc) override {
        SetShadow(doc);
        return true;
    }
    std::optional<BrightnessContrast> RunBrightnessContrastDialog(CVemoDoc&) override {
        return brightnessContrast;
    }
    std::optional<ColourBalance> RunColourBalanceDialog(CVemoDoc&) override {
        return colourBalance;
    }
    static void SetShadow(CVemoDoc& doc) {
        LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
        r.shadowSize = 4;
        r.shadowStrength = 70;
        r.shadowSoftness = 20;
        r.shadowAngle = 135;
        r.shadowColour = 0x102030;
    }
    std::optional<BrightnessContrast> brightnessContrast;
    std::optional<ColourBalance> colourBalance;
};

class AdjustmentsAtTheWindow : public LongWorkAtTheWindow {
protected:
    void SetUp() override {
        auto dialogs = std::make_unique<AdjustmentDialogs>();
        m_dialogs = dialogs.get();
        start(std::move(dialogs));
        WriteFileBytes(m_home.File("varied.bmp"), variedPhoto(37, 23));
    }
    // A picture whose middle is opaque and its rim clear, so that a shadow has an outline.
    static void clearTheRim(CVemoDoc& doc) {
        LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                if (x < 6 || y < 5 || x >= r.width - 6 || y >= r.height - 5)
                    r.alphaPlane[int64_t(y) * r.width + x] = 0;
        doc.CommitLayer(doc.CurLayer());
        doc.SavePreviewBase(doc.CurLayer());
    }
    static std::vector<uint8_t> effectBytes(const CVemoDoc& doc) {
        const LayerRecord& r = doc.State().layers[doc.CurLayer()];
        return planeBytes(r.effectPlane.get(), r.alphaBytes);
    }
    AdjustmentDialogs* m_dialogs = nullptr;
};

// The adjustments' OK steps, the red-eye strip's convert, the shadow's OK, and the stroke
// filters with the maps they read, run their pass on the worker; the layer, its shadow, its preview
// base and the history come out as where the same commands run at once, and an undo gives back the
// same layer. wait lets the work end between two commands of a case.
TEST_F(AdjustmentsAtTheWindow, AdjustmentsOnTheWorkerGiveThePixelsAndStepsOfAnImmediateRun) {
    using Wait = std::function<void()>;
    struct Case {
        const char* name;
        std::function<void(CVemoDoc&, const Wait&)> run;
        bool recordsStep;
    };
    const Case cases[] = {
        {"brightness and contrast OK",
         [](CVemoDoc& d, const Wait&) { d.DoBrightnessContrast(30, -40); }, true},
        {"colour balance OK", [](CVemoDoc& d, const Wait&) { d.DoColorAdjust(0, 30, -20, 10, 0); },
         true},
        {"saturation OK", [](CVemoDoc& d, const Wait&) { d.DoColorAdjust(1, 0, 0, 0, 40); }, true},
        {"auto colour", [](CVemoDoc& d, const Wait&) { d.OnAutoColor(); }, true},
        {"levels of one channel", [](CVemoDoc& d, const Wait&) { d.ApplyAutoColor(2, 40, 210); },
         true},
        {"red eye in a rectangle",
         [](CVemoDoc& d, const Wait&) {
             DocumentFixture::Selection(d) = Rect{30, 18, 3, 2};
             d.ApplyRedEyeRemoval(80);
         },
         true},
        {"shadow OK",
         [](CVemoDoc& d, const Wait&) {
             clearTheRim(d);
             d.OnLayerShadow();
         },
         true},
        {"line colouring", [](CVemoDoc& d, const Wait&) { d.ApplyLineColoring(6, 2); }, false},
        {"stamp", [](CVemoDoc& d, const Wait&) { d.ApplyStamp(0, 5, 40); }, false},
        {"confetti", [](CVemoDoc& d, const Wait&) { d.ApplyConfetti(8, 5, 40); }, false},
        {"two oil paint previews, the second from the first's strokes",
         [](CVemoDoc& d, const Wait& wait) {
             d.ApplyOilPaint(5, 50);
             wait();
             d.ApplyOilPaint(8, 20);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVemoDoc* doc = frame->Documents().OpenDocumentFile(path("varied.bmp"));
        ASSERT_NE(doc, nullptr);
        OpenedAtOnce atOnce(path("varied.bmp"));
        ASSERT_TRUE(atOnce.opened);
        atOnce.frame.dialogs.accept = true;
        atOnce.frame.dialogs.whileOpen = AdjustmentDialogs::SetShadow;
        const std::vector<uint8_t> before = layerBytes(*doc), effectBefore = effectBytes(*doc);

        // The strokes draw from the one random sequence: each document's run starts it anew.
        bool ranOnWorker = true;
        Rand15::Reset();
        c.run(*doc, [&] {
            ranOnWorker = ranOnWorker && frame->LongWorkRunning();
            ASSERT_TRUE(waitForWork());
        });
        ranOnWorker = ranOnWorker && frame->LongWorkRunning();
        EXPECT_TRUE(ranOnWorker);
        ASSERT_TRUE(waitForWork());
        Rand15::Reset();
        c.run(atOnce.doc, [] {});

        EXPECT_TRUE(m_prompter->messages.empty());
        EXPECT_TRUE(layerBytes(*doc) != before || effectBytes(*doc) != effectBefore);
        EXPECT_EQ(layerBytes(*doc), layerBytes(atOnce.doc));
        EXPECT_EQ(effectBytes(*doc), effectBytes(atOnce.doc));
        const int layer = doc->CurLayer();
        const LayerRecord& base = doc->PreviewBase().layers[layer];
        const LayerRecord& expectedBase = atOnce.doc.PreviewBase().layers[layer];
        EXPECT_EQ(planeBytes(base.colourRows.get(), base.colourBytes),
                  planeBytes(expectedBase.colourRows.get(), expectedBase.colourBytes));
        EXPECT_EQ(doc->DirectionMapSize(), atOnce.doc.DirectionMapSize());
        if (doc->DirectionMapSize() == atOnce.doc.DirectionMapSize() && doc->DirectionMap()) {
            EXPECT_EQ(std::memcmp(doc->DirectionMap(), atOnce.doc.DirectionMap(),
                                  size_t(doc->DirectionMapSize()) * sizeof(float)),
                      0);
        }
        EXPECT_EQ(doc->FilterFailed(), atOnce.doc.FilterFailed());
        EXPECT_EQ(frame->m_nCurTool, atOnce.frame.m_nCurTool);
        ASSERT_EQ(doc->History().Position(), atOnce.doc.History().Position());
        EXPECT_EQ(doc->History().Position(), c.recordsStep ? 1 : 0);
        EXPECT_EQ(std::u16string(doc->History().Step(doc->History().Position()).name),
                  std::u16string(atOnce.doc.History().Step(atOnce.doc.History().Position()).name));
        if (c.recordsStep) {
            doc->OnEditUndo();
            atOnce.doc.OnEditUndo();
            ASSERT_TRUE(waitForWork());
            EXPECT_EQ(layerBytes(*doc), layerBytes(atOnce.doc));
            EXPECT_EQ(effectBytes(*doc), effectBytes(atOnce.doc));
        }
        frame->m_nCurTool = -1;
        doc->SetModifiedFlag(false);
        frame->Documents().CloseDocument(*doc);
    }
}

// 밝기/대비 and 색상 조정 with their apply-to-all box take every open picture in turn, each
// pass on the worker after the one before, none refused.
TEST_F(AdjustmentsAtTheWindow, AdjustingEveryPictureTakesThemInTurn) {
    WriteFileBytes(m_home.File("same.bmp"), variedPhoto(37, 23));
    CVemoDoc* first = frame->Documents().OpenDocumentFile(path("varied.bmp"));
    CVemoDoc* second = frame->Documents().OpenDocumentFile(path("same.bmp"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    OpenedAtOnce atOnce(path("varied.bmp"));
    ASSERT_TRUE(atOnce.opened);
    m_dialogs->brightnessContrast = DialogServices::BrightnessContrast{25, 35, true};
    m_dialogs->colourBalance = DialogServices::ColourBalance{0, -30, 20, 40, 0, true};
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kBrightContrast));
    EXPECT_TRUE(frame->LongWorkRunning());
    ASSERT_TRUE(waitForWork());
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kColorAdjust));
    ASSERT_TRUE(waitForWork());
    EXPECT_TRUE(m_prompter->messages.empty());
    atOnce.doc.DoBrightnessContrast(25, 35);
    atOnce.doc.DoColorAdjust(0, -30, 20, 40, 0);
    for (CVemoDoc* doc : {first, second}) {
        EXPECT_EQ(layerBytes(*doc), layerBytes(atOnce.doc));
        EXPECT_EQ(doc->History().Position(), 2);
    }
    EXPECT_EQ(frame->m_nCurTool, -1);
}

// Every layer of the order, its planes and its place, the current one and the history's
// steps: what a layer-stack command leaves.
std::vector<std::string> stackAndHistory(CVemoDoc& doc) {
    std::vector<std::string> lines;
    for (int layer = doc.HeadLayer(); LayerStack::IsValidLayer(layer);
         layer = doc.State().layers[layer].NextLayer()) {
        const LayerRecord& r = doc.State().layers[layer];
        std::string line = "layer " + std::to_string(layer) + " " + std::to_string(r.width) + "x" +
                           std::to_string(r.height) + " at " + std::to_string(r.posX) + "," +
                           std::to_string(r.posY) + " kind " + std::to_string(r.kind) +
                           " visible " + std::to_string(r.visible);
        line.append(reinterpret_cast<const char*>(r.colourRows.get()), size_t(r.colourBytes));
        line.append(reinterpret_cast<const char*>(r.alphaPlane.get()), size_t(r.alphaBytes));
        const LayerRecord& c = doc.Committed().layers[layer];
        if (doc.CommittedIsLive()[size_t(layer)])
            line += " committed";
        else if (c.colourRows && c.colourBytes == r.colourBytes)
            line += std::memcmp(c.colourRows.get(), r.colourRows.get(), size_t(r.colourBytes)) == 0
                        ? " committed"
                        : " uncommitted";
        lines.push_back(std::move(line));
    }
    lines.push_back("current " + std::to_string(doc.CurLayer()) + " layers " +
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
    const auto headCurrent = [](CVemoDoc& d) { d.SetCurrentLayer(d.HeadLayer()); };
    // A selection away from the layer's middle, with a feather to soften it.
    const auto select = [&](CVemoDoc& d) {
        frame->m_nToolFeather = atOnce.frame.m_nToolFeather = 2;
        ASSERT_TRUE(d.ResizeSelectionMask(d.CurLayer()));
        const LayerRecord& r = d.State().layers[d.CurLayer()];
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                d.State().selectionMask[y * r.width + x] = x >= 3 && x <= 20 && y >= 2 && y <= 12;
        d.SetSelectionActive(true);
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

// Tells, through a posted call, of the first child frame the workspace takes: the call runs
// once the code that made the window has handed the window's thread back to its events.
class NewWindowWatch : public QObject {
public:
    explicit NewWindowWatch(std::function<void()> then) : m_then(std::move(then)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && m_then)
            QMetaObject::invokeMethod(this, std::exchange(m_then, nullptr), Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> m_then;
};

// The bytes of a document's opening step: its record and its files, once written. The record
// leaves out its window's rectangle, which depends on the windows already in the workspace.
std::vector<uint8_t> openingStepBytes(CVemoDoc& doc) {
    doc.FinishHistoryWrites();
    std::vector<uint8_t> bytes(UndoStep::kStoredBytes);
    UndoStep step = doc.History().Step(0);
    step.frameRect = Rect{};
    step.Store(bytes.data());
    for (const std::string& file : {doc.History().LayerListFileName(LayerList::Initial),
                                    doc.History().LayerUndoFileName(0, doc.HeadLayer())}) {
        const std::vector<uint8_t> written = ReadFileBytes(file);
        EXPECT_FALSE(written.empty()) << file;
        bytes.insert(bytes.end(), written.begin(), written.end());
    }
    return bytes;
}

// 열기 writes the opening's step on the worker too, after the reading, its window made but
// not yet shown: meanwhile the commands wait. The step, its files, the saved position and the
// close question come out as for a picture opened at once.
TEST_F(LongWorkAtTheWindow, AnOpenWritesItsStepOnTheWorkerAndAsksOnCloseAsBefore) {
    CVemoDoc* other = openPhoto("other.bmp", 16, 12);
    ASSERT_NE(other, nullptr);
    const std::vector<uint8_t> otherBefore = layerBytes(*other);
    WriteFileBytes(m_home.File("photo.bmp"), BmpFile(40, 30));
    m_files->toOpen = {path("photo.bmp")};
    bool checked = false, runningThen = false, refusedThen = false, greyedThen = false;
    NewWindowWatch watch([&] {
        checked = true;
        runningThen = frame->LongWorkRunning();
        greyedThen = !frame->UpdateCommand(Cmd::kInvert).enabled;
        refusedThen = !frame->ExecuteCommand(Cmd::kInvert);
    });
    frame->GetMdiArea().viewport()->installEventFilter(&watch);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileOpen));
    ASSERT_TRUE(waitForWork());
    QCoreApplication::processEvents();
    frame->GetMdiArea().viewport()->removeEventFilter(&watch);
    ASSERT_TRUE(checked);
    EXPECT_TRUE(runningThen);
    EXPECT_TRUE(greyedThen);
    EXPECT_TRUE(refusedThen);
    EXPECT_EQ(layerBytes(*other), otherBefore);
    CVemoDoc* opened = frame->GetActiveVemoDoc();
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, other);
    EXPECT_EQ(opened->GetPathName(), path("photo.bmp"));

    CVemoDoc* atOnce = frame->Documents().OpenNewDocumentFile(path("photo.bmp"));
    ASSERT_NE(atOnce, nullptr);
    for (CVemoDoc* doc : {opened, atOnce}) {
        EXPECT_EQ(doc->History().Position(), 0);
        EXPECT_EQ(doc->StepName(0), kStepOpening);
    }
    EXPECT_EQ(opened->SavedPosition(), atOnce->SavedPosition());
    EXPECT_EQ(opened->HasHistory(), atOnce->HasHistory());
    EXPECT_EQ(layerBytes(*opened), layerBytes(*atOnce));
    EXPECT_EQ(openingStepBytes(*opened), openingStepBytes(*atOnce));
    EXPECT_TRUE(m_prompter->messages.empty());

    // Each closes without a word until its picture changes, and then asks.
    const std::vector<std::u16string> question{u"[" + path("photo.bmp") +
                                               u"] 파일을 저장하시겠습니까?"};
    for (CVemoDoc* doc : {opened, atOnce}) {
        SCOPED_TRACE(doc == opened ? "opened on the worker" : "opened at once");
        m_prompter->messages.clear();
        m_prompter->answers.assign(1, Prompter::kAnswerCancel);
        EXPECT_TRUE(frame->Documents().SaveModified(*doc));
        EXPECT_TRUE(m_prompter->messages.empty());
        frame->GetMdiArea().setActiveSubWindow(frame->Documents().Children(*doc).front());
        ASSERT_EQ(frame->GetActiveVemoDoc(), doc);
        EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
        ASSERT_TRUE(waitForWork());
        EXPECT_FALSE(frame->Documents().SaveModified(*doc));
        EXPECT_EQ(m_prompter->messages, question);
    }
    m_prompter->answers.clear();
}

// The step aside, every part on the worker: an opened picture resized and saved as .vqd,
// then undone, asks before it closes; reopened, edited and undone, it is the saved one again
// and closes without a word.
TEST_F(LongWorkAtTheWindow, AnOpenedPictureResizedSavedUndoneAndReopenedLosesNothing) {
    WriteFileBytes(m_home.File("photo.bmp"), variedPhoto(40, 30));
    m_files->toOpen = {path("photo.bmp")};
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileOpen));
    ASSERT_TRUE(waitForWork());
    CVemoDoc* doc = frame->GetActiveVemoDoc();
    ASSERT_NE(doc, nullptr);
    const std::vector<uint8_t> opened = layerBytes(*doc);
    EXPECT_TRUE(doc->ApplyImageSize(72, 80, 60));
    ASSERT_TRUE(waitForWork());
    const std::vector<uint8_t> resized = layerBytes(*doc);
    m_files->saveNames = {path("photo.vqd")};
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileSaveAs));
    ASSERT_TRUE(waitForWork());
    EXPECT_FALSE(doc->HasHistory());
    ASSERT_TRUE(doc->OnEditUndo());
    EXPECT_EQ(layerBytes(*doc), opened);
    // 닫기 asks, and 아니요 lets the undone picture go; the file keeps the resized one.
    m_prompter->answers.assign(1, Prompter::kAnswerNo);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileClose));
    ASSERT_TRUE(waitUntil([&] { return frame->Documents().Documents().empty(); }));
    EXPECT_EQ(m_prompter->messages.size(), 1u);
    m_prompter->messages.clear();
    m_prompter->answers.clear();

    m_files->toOpen = {path("photo.vqd")};
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileOpen));
    ASSERT_TRUE(waitForWork());
    CVemoDoc* again = frame->GetActiveVemoDoc();
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetPathName(), path("photo.vqd"));
    EXPECT_EQ(layerBytes(*again), resized);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    ASSERT_TRUE(waitForWork());
    EXPECT_NE(layerBytes(*again), resized);
    ASSERT_TRUE(again->OnEditUndo());
    EXPECT_EQ(layerBytes(*again), resized);
    EXPECT_TRUE(frame->Documents().SaveModified(*again));
    EXPECT_TRUE(m_prompter->messages.empty());
}

// The frame going while an open writes its step (the program ended with the work under way)
// takes the window made for the picture along before the document and the manager go.
TEST_F(LongWorkAtTheWindow, AFrameThatGoesDuringAnOpensStepTakesItsWindowAlong) {
    WriteFileBytes(m_home.File("photo.bmp"), BmpFile(40, 30));
    bool ended = false, runningThen = false, goneBeforeTheFramesParts = false;
    NewWindowWatch watch([&] {
        runningThen = frame->LongWorkRunning();
        const QList<QMdiSubWindow*> windows = frame->GetMdiArea().subWindowList();
        ASSERT_EQ(windows.size(), 1);
        QObject* frameObject = frame;
        QObject::connect(windows.front(), &QObject::destroyed, [&, frameObject] {
            // The frame is still itself while its own destructor runs, its manager there.
            goneBeforeTheFramesParts = qobject_cast<CMainFrame*>(frameObject) != nullptr;
        });
        m_app->ExitInstance(0);
        m_app.reset();
        frame = nullptr;
        ended = true;
    });
    frame->GetMdiArea().viewport()->installEventFilter(&watch);
    frame->Documents().OpenDocumentFileAsLongWork(path("photo.bmp"));
    ASSERT_TRUE(WaitUntil([&] { return ended; }));
    EXPECT_TRUE(runningThen);
    EXPECT_TRUE(goneBeforeTheFramesParts);
}

// 예 to the question at a close saves on the worker, whichever way the close came: the
// document stays open while the file is written, the file is the one an immediate save
// writes, and the close goes on only after the save.
TEST_F(LongWorkAtTheWindow, ACloseWithSaveWritesOnTheWorkerAndClosesOnlyAfterIt) {
    struct Case {
        const char* name;
        std::function<void(CVemoDoc&)> close;
    };
    const Case cases[] = {
        {"닫기", [&](CVemoDoc&) { EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileClose)); }},
        {"the window's close box",
         [&](CVemoDoc& d) { EXPECT_FALSE(frame->Documents().Children(d).front()->close()); }},
        {"closing all",
         [&](CVemoDoc&) { EXPECT_TRUE(frame->ExecuteCommand(Cmd::kWindowCloseAll)); }},
    };
    WriteFileBytes(m_home.File("photo.bmp"), variedPhoto(40, 30));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVemoDoc* doc = frame->Documents().OpenDocumentFile(path("photo.bmp"));
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
        ASSERT_TRUE(doc->SaveToFile(path("at-once.bmp")));
        m_prompter->messages.clear();
        m_prompter->answers.assign(1, Prompter::kAnswerYes);
        m_files->saveNames = {path("closed.bmp")};
        c.close(*doc);
        ASSERT_TRUE(frame->LongWorkRunning());
        EXPECT_EQ(frame->Documents().Documents(), std::vector<CVemoDoc*>{doc});
        EXPECT_FALSE(frame->ExecuteCommand(Cmd::kInvert));
        ASSERT_TRUE(waitForWork());
        ASSERT_TRUE(waitUntil([&] { return frame->Documents().Documents().empty(); }));
        EXPECT_EQ(m_prompter->messages, std::vector<std::u16string>{u"[" + path("photo.bmp") +
                                                                    u"] 파일을 저장하시겠습니까?"});
        EXPECT_EQ(ReadFileBytes(m_home.File("closed.bmp")),
                  ReadFileBytes(m_home.File("at-once.bmp")));
        std::filesystem::remove(m_home.File("closed.bmp"));
    }
}

// A menu opened while a close's save runs offers, once the picture has gone, only what is
// left to do: 닫기 and 저장하기 greyed again.
TEST_F(LongWorkAtTheWindow, AMenuOpenAcrossACloseWithSaveGreysWhatClosedWithIt) {
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    CVemoDoc* doc = openPhoto("photo.bmp", 40, 30);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    m_prompter->answers.assign(1, Prompter::kAnswerYes);
    m_files->saveNames = {path("closed.bmp")};
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileClose));
    ASSERT_TRUE(frame->LongWorkRunning());
    QMenuBar* bar = frame->menuBar();
    const QPoint at = bar->mapTo(frame, bar->actionGeometry(bar->actions().front()).center());
    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(
        WaitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    const auto action = [&](int id) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->data().isValid() && a->data().toInt() == id) return a;
        return nullptr;
    };
    ASSERT_NE(action(Cmd::kFileClose), nullptr);
    ASSERT_NE(action(Cmd::kFileSave), nullptr);
    ASSERT_TRUE(waitForWork());
    ASSERT_TRUE(waitUntil([&] { return frame->Documents().Documents().empty(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(FileExists(m_home.File("closed.bmp")));
    EXPECT_FALSE(action(Cmd::kFileClose)->isEnabled());
    EXPECT_FALSE(action(Cmd::kFileSave)->isEnabled());
    EXPECT_TRUE(action(Cmd::kFileOpen)->isEnabled());
    menu->close();
}

// A save at a close that fails keeps the document open, still asking to be saved, and says
// why; a quit that met it leaves the program running.
TEST_F(LongWorkAtTheWindow, AFailedSaveAtACloseKeepsTheDocumentAndSaysSo) {
    frame->show();
    CVemoDoc* doc = openPhoto("photo.bmp", 20, 10);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "quitting" : "닫기");
        m_prompter->messages.clear();
        m_prompter->answers.assign(1, Prompter::kAnswerYes);
        m_files->saveNames = {path("no-such-folder/out.bmp")};
        if (quitting)
            EXPECT_FALSE(frame->close());
        else
            EXPECT_TRUE(frame->ExecuteCommand(Cmd::kFileClose));
        ASSERT_TRUE(waitForWork());
        QCoreApplication::processEvents();
        ASSERT_EQ(m_prompter->messages.size(), 2u);
        EXPECT_NE(m_prompter->messages[1].find(u"파일을 저장할 수 없습니다."),
                  std::u16string::npos);
        EXPECT_EQ(frame->Documents().Documents(), std::vector<CVemoDoc*>{doc});
        EXPECT_TRUE(doc->HasHistory());
        EXPECT_TRUE(frame->isVisible());
        EXPECT_FALSE(FileExists(m_home.File("no-such-folder/out.bmp")));
    }
    m_prompter->answers.clear();
}

// Quitting with two changed pictures asks about the second only once the first is saved, and
// ends the program once both are.
TEST_F(LongWorkAtTheWindow, QuittingWithTwoChangedPicturesSavesBothInTurn) {
    frame->show();
    CVemoDoc* first = openPhoto("first.bmp", 16, 12);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    CVemoDoc* second = openPhoto("second.bmp", 24, 8);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    m_prompter->answers.assign(2, Prompter::kAnswerYes);
    m_files->saveNames = {path("first-saved.bmp"), path("second-saved.bmp")};
    const auto question = [&](const char* name) {
        return u"[" + path(name) + u"] 파일을 저장하시겠습니까?";
    };
    EXPECT_FALSE(frame->close());
    ASSERT_TRUE(frame->LongWorkRunning());
    EXPECT_EQ(m_prompter->messages, std::vector<std::u16string>{question("first.bmp")});
    EXPECT_FALSE(FileExists(m_home.File("second-saved.bmp")));
    ASSERT_TRUE(waitUntil([&] { return !frame->isVisible(); }));
    EXPECT_EQ(m_prompter->messages,
              (std::vector<std::u16string>{question("first.bmp"), question("second.bmp")}));
    EXPECT_TRUE(frame->Documents().Documents().empty());
    for (const auto& [saved, width] :
         {std::pair{"first-saved.bmp", 16}, {"second-saved.bmp", 24}}) {
        ZuGrim picture(path(saved), 1);
        EXPECT_EQ(picture.GetWidth(), width) << saved;
    }
}

// Quitting while a close's save runs waits for it, then asks about what is left, each once;
// the one cancelled stays, and with it what the cancelled quit would have closed: a picture
// closed by 닫기 has gone, one saved by the close of all stays.
TEST_F(LongWorkAtTheWindow, QuittingDuringACloseWithSaveWaitsAndAsksTheRestOnce) {
    struct Case {
        const char* name;
        int command;
        const char* saved; // asked first, saved
        const char* kept;  // asked by the quit, cancelled
        size_t open;       // documents left open
    };
    const Case cases[] = {{"닫기", Cmd::kFileClose, "second.bmp", "first.bmp", 1},
                          {"closing all", Cmd::kWindowCloseAll, "first.bmp", "second.bmp", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (CVemoDoc* open : frame->Documents().Documents())
            frame->Documents().CloseDocument(*open);
        CVemoDoc* first = openPhoto("first.bmp", 16, 12);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
        CVemoDoc* second = openPhoto("second.bmp", 24, 8);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
        CVemoDoc* kept = std::string(c.kept) == "first.bmp" ? first : second;
        m_prompter->messages.clear();
        m_prompter->answers = {Prompter::kAnswerYes, Prompter::kAnswerCancel};
        m_files->saveNames = {path("saved.bmp")};
        EXPECT_TRUE(frame->ExecuteCommand(c.command));
        ASSERT_TRUE(frame->LongWorkRunning());
        EXPECT_FALSE(frame->close());
        ASSERT_TRUE(waitForWork());
        QCoreApplication::processEvents();
        EXPECT_EQ(m_prompter->messages, (std::vector<std::u16string>{
                                            u"[" + path(c.saved) + u"] 파일을 저장하시겠습니까?",
                                            u"[" + path(c.kept) + u"] 파일을 저장하시겠습니까?"}));
        EXPECT_EQ(frame->Documents().Documents().size(), c.open);
        EXPECT_FALSE(frame->Documents().Children(*kept).empty());
        EXPECT_TRUE(FileExists(m_home.File("saved.bmp")));
        std::filesystem::remove(m_home.File("saved.bmp"));
    }
    m_prompter->answers.clear();
}

// The history's state that a move leaves: its position, the saved state, the layers and
// the canvas.
std::vector<std::string> historyState(CVemoDoc& doc) {
    std::vector<std::string> lines = stackAndHistory(doc);
    lines.push_back(
        "position " + std::to_string(doc.History().Position()) + " top " +
        std::to_string(doc.History().CanRedo()) + " saved " + std::to_string(doc.SavedPosition()) +
        " unsaved " + std::to_string(doc.HasHistory()) + " canvas " +
        std::to_string(doc.State().canvasWidth) + "x" + std::to_string(doc.State().canvasHeight));
    return lines;
}

// 되돌리기 and 다시 실행 read their layer files on the worker, while a command is refused, and
// leave the pixels, the position and the saved state of the same moves at once; a move that
// takes a layer out or puts it back runs at once through the layer commands.
TEST_F(LongWorkAtTheWindow, UndoAndRedoOnTheWorkerLeaveWhatTheyLeaveAtOnce) {
    WriteFileBytes(m_home.File("varied.bmp"), variedPhoto(37, 23));
    CVemoDoc* doc = frame->Documents().OpenDocumentFile(path("varied.bmp"));
    ASSERT_NE(doc, nullptr);
    OpenedAtOnce atOnce(path("varied.bmp"));
    ASSERT_TRUE(atOnce.opened);
    for (CVemoDoc* d : {doc, &atOnce.doc}) {
        d->OnInvertColors();
        ASSERT_TRUE(d->ApplyImageSize(72, 74, 46));
        ASSERT_TRUE(waitForWork());
        ASSERT_TRUE(d->DuplicateLayer());
        ASSERT_TRUE(waitForWork());
    }
    ASSERT_EQ(historyState(*doc), historyState(atOnce.doc));
    struct Move {
        bool redo;
        bool onTheWorker;
    };
    // Back over the duplicate, the resize and the filter, and forward again.
    const Move moves[] = {{false, false}, {false, true}, {false, true},
                          {true, true},   {true, true},  {true, false}};
    int i = 0;
    for (const Move& m : moves) {
        SCOPED_TRACE("move " + std::to_string(i++) + (m.redo ? " redo" : " undo"));
        EXPECT_TRUE(frame->ExecuteCommand(m.redo ? Cmd::kEditRedo : Cmd::kEditUndo));
        EXPECT_EQ(frame->LongWorkRunning(), m.onTheWorker);
        if (m.onTheWorker) {
            EXPECT_FALSE(frame->UpdateCommand(Cmd::kEditUndo).enabled);
            EXPECT_FALSE(frame->ExecuteCommand(Cmd::kInvert));
        }
        ASSERT_TRUE(waitForWork());
        EXPECT_TRUE(m.redo ? atOnce.doc.OnEditRedo() : atOnce.doc.OnEditUndo());
        EXPECT_EQ(historyState(*doc), historyState(atOnce.doc));
    }
    EXPECT_EQ(doc->History().Position(), 3);
    EXPECT_TRUE(m_prompter->messages.empty());
}

// An undo that comes while the step before it is still being written behind waits for that
// write on the worker, not on the window's thread, and then moves as it would have: here
// the duplicate's step, whose undo takes the layer out at once.
TEST_F(LongWorkAtTheWindow, AnUndoWhileAStepIsWrittenBehindWaitsOnTheWorker) {
    // 19 MB of planes a layer: its steps are written behind.
    CVemoDoc* doc = openPhoto("photo.bmp", 2400, 2000);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(waitForWork());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(frame->ExecuteCommand(Cmd::kLayerDuplicate));
        ASSERT_TRUE(waitForWork());
        ASSERT_EQ(doc->GetLayerCount(), 2);
        const bool writing = doc->History().WriterAtWork();
        EXPECT_TRUE(frame->ExecuteCommand(Cmd::kEditUndo));
        if (writing) {
            // The window's thread did not wait: the write's outcome is still to be taken.
            EXPECT_TRUE(frame->LongWorkRunning());
            EXPECT_TRUE(doc->History().WritePending());
        }
        ASSERT_TRUE(waitForWork());
        EXPECT_EQ(doc->GetLayerCount(), 1);
        EXPECT_EQ(doc->History().Position(), 0);
        EXPECT_FALSE(doc->History().WriterAtWork());
    }
    EXPECT_TRUE(m_prompter->messages.empty());
}

// The step after a big one does not wait for the big one's files on the window's thread:
// with the first step's file held (a pipe nobody reads yet), a 레이어 복제 ends its part on
// the window's thread and the window goes on, while its step waits on the worker. Once the
// file is let go, both steps stand as they would have.
TEST_F(LongWorkAtTheWindow, TheStepAfterABigOneWaitsForItOnTheWorker) {
    CVemoDoc* doc = openPhoto("photo.bmp", 2400, 2000);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(waitForWork());
    doc->FinishHistoryWrites();
    const std::vector<uint8_t> opened = layerBytes(*doc);
    const std::string held = doc->History().LayerUndoFileName(1, doc->CurLayer());
    ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    ASSERT_TRUE(waitForWork());
    const std::vector<uint8_t> inverted = layerBytes(*doc);

    std::mutex mutex;
    std::condition_variable letGo;
    bool going = false;
    std::atomic<bool> released{false};
    std::vector<uint8_t> written;
    std::thread reader([&] {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Only a hang outlasts the limit: a window's thread that waits for the write.
            letGo.wait_for(lock, std::chrono::milliseconds(kHangMilliseconds),
                           [&] { return going; });
        }
        released = true;
        const int fd = open(held.c_str(), O_RDONLY);
        if (fd < 0) return;
        uint8_t chunk[1 << 16];
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
            written.insert(written.end(), chunk, chunk + n);
        close(fd);
    });

    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kLayerDuplicate));
    const bool duplicated = waitUntil([&] { return doc->GetLayerCount() == 2; });
    EXPECT_TRUE(duplicated && !released) << "the window's thread waited for the write";
    EXPECT_TRUE(frame->LongWorkRunning());
    {
        const std::lock_guard<std::mutex> lock(mutex);
        going = true;
    }
    letGo.notify_one();
    reader.join();
    ASSERT_TRUE(waitForWork());
    // The pipe gives way to the file it carried, for the redo below to read.
    std::filesystem::remove(held);
    WriteFileBytes(held, written);
    EXPECT_EQ(doc->History().Position(), 2);
    EXPECT_EQ(doc->GetLayerCount(), 2);
    EXPECT_TRUE(m_prompter->messages.empty());

    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kEditUndo));
    ASSERT_TRUE(waitForWork());
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kEditUndo));
    ASSERT_TRUE(waitForWork());
    EXPECT_EQ(doc->GetLayerCount(), 1);
    EXPECT_TRUE(layerBytes(*doc) == opened);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kEditRedo));
    ASSERT_TRUE(waitForWork());
    EXPECT_EQ(doc->History().Position(), 1);
    EXPECT_TRUE(layerBytes(*doc) == inverted);
    EXPECT_TRUE(m_prompter->messages.empty());
}

// A move whose layer file is gone is refused as at once: the picture and the position stay,
// and the person is told.
TEST_F(LongWorkAtTheWindow, AnUndoOnTheWorkerWithItsFileGoneIsRefusedAndSaysSo) {
    CVemoDoc* doc = openPhoto("photo.bmp", 20, 10);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kInvert));
    doc->FinishHistoryWrites();
    const std::vector<std::string> before = historyState(*doc);
    std::filesystem::remove(doc->History().LayerUndoFileName(1, doc->CurLayer()));
    EXPECT_TRUE(frame->ExecuteCommand(Cmd::kEditUndo));
    EXPECT_TRUE(frame->LongWorkRunning());
    ASSERT_TRUE(waitForWork());
    EXPECT_EQ(historyState(*doc), before);
    ASSERT_EQ(m_prompter->messages.size(), 1u);
}

} // namespace
