// How long a person waits at the main window for these commands on a 6000 x 4000 photo, and
// how long the window's thread is frozen meanwhile, each beside the document's own work
// alone in the same program:
//   BM_WindowOpen24MP          열기 of the photo's JPEG through a scripted file dialog
//   BM_WindowDuplicate24MP     레이어 복제 of the photo's layer
//   BM_WindowResize200         이미지 크기 to 200 %, the dialog's answer scripted
//   BM_WindowVqdSave10Layers   새이름으로 저장 of the photo in 10 layers as a .vqd
//   BM_WindowVqdOpen10Layers   열기 of that .vqd through the scripted file dialog
//   BM_WindowPrint24MP         인쇄 of the opened photo to a PDF file at the printer's high
//                              resolution, the direct print command (no printer dialog)
//   BM_WindowCloseSave24MP     닫기 of the changed photo, 예 to its question, saved as a JPEG
//   BM_WindowUndo...           되돌리기, and then 다시 실행, of a filter (반전), of 이미지 크기
//                              200 % and of 레이어 복제 just made
// Each is the real main window offscreen, the program's parts composed as main() composes
// them, timed from the command as the menu gives it to the first paint of the canvas view
// after the long work has ended. A timer ticking every 10 ms on the window's thread gives
// the longest time the window could not answer ("frozen"); `picture_shown` tells whether
// that paint left the picture on screen or only the grey surround. The `Work` rows run the
// same document work at once with the frame's stand-ins and no window, and
// BM_WindowResize200WorkWithStep adds the command's history step to the resampling. The
// history goes where the program writes it, in the cache folder on disk, and each duplicate
// is a fresh layer. Repetitions run interleaved; the table at the end gives the medians.

#include "dialogs/ProgramDialogs.h"
#include "dialogs/ProgramPanels.h"
#include "document/VemoDoc.h"
#include "image/ZuGrim.h"
#include "movie/MovieMaker.h"
#include "platform/Prompter.h"
#include "platform/Utf.h"
#include "platform/qt/FontAliases.h"
#include "res/CommandIds.h"
#include "shell/Settings.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ProgramParts.h"
#include "shell/qt/VemoApp.h"
#include "shell/qt/VemoView.h"

#include "DocumentFakes.h"
#include "bench/BenchSupport.h"
#include "bench/PhotoFile.h"
#include "bench/ProgramBench.h"
#include "bench/QtBench.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kSavedLayers = 10;
constexpr int kRepetitions = 5;
constexpr int kLongestWaitMs = 120000;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string g_folder; // the run's scratch folder: the photo, the saved files, the home
std::string g_photo;

std::string savedPath(const char* name) {
    return g_folder + "/" + name;
}

// What each repetition measured: the wait, and for the window rows the longest freeze and
// whether the paint that ended the wait showed the picture.
struct Sample {
    double wait = 0;
    double frozen = 0;
    bool shown = true;
};
std::map<std::string, std::vector<Sample>> g_samples;

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool writePhoto() {
    return WritePhotoJpeg(g_photo, kWidth, kHeight);
}

// ---- The program at the window

// Any message the program shows is a failure of the run; it is kept and answered at once.
class RecordingPrompter : public Prompter {
public:
    Answer ShowMessage(std::u16string_view text, Buttons) override {
        messages.emplace_back(text);
        return answer;
    }
    std::vector<std::u16string> messages;
    Answer answer = kAnswerNo; // Yes where a row asks for the save at a close
};

// The open and save dialogs answer with the names the benchmark gives them.
class ScriptedFiles : public ProgramFileDialogs {
public:
    std::vector<std::u16string> ChooseFilesToOpen(const PanelRoles&, int) override {
        return toOpen;
    }
    std::optional<FrameServices::SaveChoice>
    ChooseSaveName(const PanelRoles&, const std::u16string&, int type, bool) override {
        if (saveName.empty()) return std::nullopt;
        return FrameServices::SaveChoice{saveName, type};
    }
    std::vector<std::u16string> toOpen;
    std::u16string saveName;
};

// The image-size dialog answers twice the picture's width and height at its resolution.
class DoublingDialogs : public ProgramDialogs {
public:
    std::optional<ImageSize> RunImageSizeDialog(CVemoDoc& doc, double, double,
                                                int resolution) override {
        doc.Frame().answers.m_nResultWidth = doc.State().canvasWidth * 2;
        doc.Frame().answers.m_nResultHeight = doc.State().canvasHeight * 2;
        return ImageSize{resolution, false};
    }
};

// The program as main() composes it, in a private home with the checkout's settings file.
struct Program {
    Program() {
        const std::string home = g_folder + "/home";
        std::error_code error;
        std::filesystem::create_directories(home, error);
        std::filesystem::copy_file(std::string(BRISCA_SOURCE_DIR) + "/res/" + kSettingsFileName,
                                   home + "/" + kSettingsFileName,
                                   std::filesystem::copy_options::overwrite_existing, error);
        setenv("BRISCA_HOME", home.c_str(), 1);
        AppParts parts = QuietProgramParts();
        parts.frame.dialogs = std::make_unique<DoublingDialogs>();
        auto files = std::make_unique<ScriptedFiles>();
        this->files = files.get();
        parts.frame.fileDialogs = std::move(files);
        auto prompter = std::make_unique<RecordingPrompter>();
        this->prompter = prompter.get();
        parts.frame.prompter = std::move(prompter);
        app = std::make_unique<CVemoApp>(QStringList{QStringLiteral("brisca")}, std::move(parts));
        started = !error && app->InitInstance() == CVemoApp::Start::Running;
        if (started) frame = app->MainFrame();
    }
    ~Program() {
        if (app) app->ExitInstance(0);
    }
    CDocManager& documents() { return frame->Documents(); }

    void closeAll() {
        for (CVemoDoc* doc : documents().Documents())
            documents().CloseDocument(*doc);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<CVemoApp> app;
    CMainFrame* frame = nullptr;
    ScriptedFiles* files = nullptr;
    RecordingPrompter* prompter = nullptr;
    bool started = false;
};

std::unique_ptr<Program> g_program; // made by the first window row, gone before the application

// Lets the window answer and paint what it has to before the next command.
void settle(int milliseconds = 300) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

Program* program(benchmark::State& st) {
    if (!g_program) g_program = std::make_unique<Program>();
    if (!g_program->started) {
        st.SkipWithError("the program did not start");
        return nullptr;
    }
    return g_program.get();
}

// Sees the first paint of a canvas view's viewport that shows the result: a view of the
// document that ready names, once ready says the result is there and no long work runs.
// Some commands paint the window before they return (a tool change repaints it at once), so
// a paint inside the command counts; the wait ends when the window's thread has finished
// that paint and is free again.
class PaintWatch : public QObject {
public:
    PaintWatch(QEventLoop& loop, std::function<CVemoDoc*()> ready)
        : m_loop(loop), m_ready(std::move(ready)) {}
    bool painted = false;
    Clock::time_point paintedAt;
    QPointer<CVemoView> view;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || m_seen) return false;
        auto* view = qobject_cast<CVemoView*>(watched->parent());
        if (!view || view->viewport() != watched) return false;
        CVemoDoc* shown = m_ready();
        if (!shown || view->GetDocument() != shown) return false;
        m_seen = true;
        this->view = view;
        QMetaObject::invokeMethod(
            this,
            [this] {
                paintedAt = Clock::now();
                painted = true;
                m_loop.quit();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QEventLoop& m_loop;
    std::function<CVemoDoc*()> m_ready;
    bool m_seen = false;
};

// What the window holds on screen at the middle of the view, read from its backing store as
// the last paint left it: the surround's grey there means the picture was not drawn.
bool showsPicture(CVemoView& view) {
    QWidget* window = view.window();
    const QPoint middle = view.viewport()->mapTo(
        window, QPoint(view.viewport()->width() / 2, view.viewport()->height() / 2));
    const QImage shown =
        window->screen()->grabWindow(window->winId(), middle.x(), middle.y(), 1, 1).toImage();
    return !shown.isNull() && (shown.pixel(0, 0) & 0xFFFFFF) != CVemoView::kSurroundColour;
}

// Runs command as the menu runs it and waits for the result to be painted; result names the
// document once its result is there (null before). False when no such paint came.
bool timeAtWindow(Program& p, const std::function<bool()>& command,
                  const std::function<CVemoDoc*()>& result, Sample& sample) {
    QEventLoop loop;
    PaintWatch watch(
        loop, [&]() -> CVemoDoc* { return p.frame->LongWorkRunning() ? nullptr : result(); });
    FreezeWatch freeze;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    qApp->installEventFilter(&watch);
    limit.start(kLongestWaitMs);
    const Clock::time_point start = freeze.Start();
    const bool ran = command();
    if (ran) loop.exec();
    qApp->removeEventFilter(&watch);
    if (!ran || !watch.painted) return false;
    sample.wait = seconds(start, watch.paintedAt);
    sample.frozen = freeze.LongestUntil(watch.paintedAt);
    sample.shown = watch.view && showsPicture(*watch.view);
    return true;
}

void record(benchmark::State& st, const char* name, const Sample& sample, bool window) {
    st.SetIterationTime(sample.wait);
    g_samples[name].push_back(sample);
    if (!window) return;
    st.counters["frozen_ms"] = sample.frozen * 1e3;
    st.counters["picture_shown"] = sample.shown ? 1 : 0;
}

// The photo open at the window with `layers` layers, each after the first a duplicate of
// it, alone in the window; reopened when it is not the photo's size any more.
CVemoDoc* photoAtWindow(Program& p, int layers) {
    std::vector<CVemoDoc*> open = p.documents().Documents();
    CVemoDoc* doc = open.size() == 1 ? open.front() : nullptr;
    if (doc && (doc->State().canvasWidth != kWidth || doc->State().canvasHeight != kHeight))
        doc = nullptr;
    if (!doc) {
        p.closeAll();
        doc = p.documents().OpenDocumentFile(Utf8ToUtf16(g_photo));
        if (!doc) return nullptr;
    }
    doc->FinishHistoryWrites();
    const int head = doc->HeadLayer();
    doc->SetCurrentLayer(head);
    while (doc->Layers().GetLayerCount() > layers)
        doc->DeleteLayer(doc->Layers().GetLastLayer(), false);
    while (doc->Layers().GetLayerCount() < layers) {
        doc->SetCurrentLayer(head);
        if (!doc->DuplicateLayer()) return nullptr;
        // The window's duplicate copies on the worker: the layer comes at the work's end.
        while (p.frame->LongWorkRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        doc->FinishHistoryWrites();
    }
    doc->SetCurrentLayer(head);
    settle();
    return doc;
}

// ---- The document's work alone, with the frame's stand-ins

struct DocumentAlone {
    DocumentAlone() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        doc.AddView(&view);
    }
    // The open as the window's open does it, at once.
    bool open(const std::string& file = g_photo) {
        const std::u16string path = Utf8ToUtf16(file);
        OpenOptions options;
        options.decoded = CVemoDoc::DecodePictureFile(path, nullptr);
        std::u16string failure;
        const bool read = doc.ReadPictureFile(path, options, failure);
        return doc.EndPictureOpen(read, failure, options);
    }
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc;
};

// Kept between the repetitions of a row, as the window keeps its document.
std::unique_ptr<DocumentAlone> g_alone;

DocumentAlone* photoAlone(int layers) {
    if (g_alone && (g_alone->doc.State().canvasWidth != kWidth ||
                    g_alone->doc.State().canvasHeight != kHeight))
        g_alone.reset();
    if (!g_alone) {
        g_alone = std::make_unique<DocumentAlone>();
        if (!g_alone->open()) {
            g_alone.reset();
            return nullptr;
        }
    }
    CVemoDoc& doc = g_alone->doc;
    doc.FinishHistoryWrites();
    const int head = doc.HeadLayer();
    doc.SetCurrentLayer(head);
    while (doc.Layers().GetLayerCount() > layers)
        doc.DeleteLayer(doc.Layers().GetLastLayer(), false);
    while (doc.Layers().GetLayerCount() < layers) {
        doc.SetCurrentLayer(head);
        if (!doc.DuplicateLayer()) return nullptr;
        doc.FinishHistoryWrites();
    }
    doc.SetCurrentLayer(head);
    return g_alone.get();
}

// ---- The rows

// 열기 of path at the program's window with no other picture open, timed to the first paint
// of its picture; the document when it was opened and painted.
CVemoDoc* openAtWindow(Program& p, const std::string& path, Sample& sample) {
    p.closeAll();
    settle();
    p.files->toOpen = {Utf8ToUtf16(path)};
    const auto opened = [&]() -> CVemoDoc* {
        const std::vector<CVemoDoc*> open = p.documents().Documents();
        return open.empty() ? nullptr : open.front();
    };
    const bool painted = timeAtWindow(
        p, [&] { return p.frame->ExecuteCommand(Cmd::kFileOpen); }, opened, sample);
    return painted && p.documents().Documents().size() == 1 ? opened() : nullptr;
}

void BM_WindowOpen24MP(benchmark::State& st) {
    Program* p = program(st);
    if (!p) return;
    g_alone.reset();
    for (auto _ : st) {
        Sample sample;
        const bool painted = openAtWindow(*p, g_photo, sample) != nullptr;
        if (!painted || p->documents().Documents().size() != 1 || !p->prompter->messages.empty())
            return st.SkipWithError("the photo was not opened and painted");
        record(st, "BM_WindowOpen24MP", sample, true);
    }
}

void BM_WindowOpen24MPWork(benchmark::State& st) {
    if (g_program) g_program->closeAll();
    g_alone.reset();
    for (auto _ : st) {
        auto alone = std::make_unique<DocumentAlone>();
        const Clock::time_point start = Clock::now();
        const bool opened = alone->open();
        const Sample sample{seconds(start, Clock::now()), 0};
        if (!opened) return st.SkipWithError("the photo did not open");
        record(st, "BM_WindowOpen24MPWork", sample, false);
        alone.reset();
    }
}

void BM_WindowDuplicate24MP(benchmark::State& st) {
    Program* p = program(st);
    if (!p) return;
    g_alone.reset();
    for (auto _ : st) {
        CVemoDoc* doc = photoAtWindow(*p, 1);
        if (!doc) return st.SkipWithError("no photo at the window");
        Sample sample;
        const bool painted = timeAtWindow(
            *p, [&] { return p->frame->ExecuteCommand(Cmd::kLayerDuplicate); },
            [&] { return doc->Layers().GetLayerCount() == 2 ? doc : nullptr; }, sample);
        doc->FinishHistoryWrites();
        if (!painted || doc->Layers().GetLayerCount() != 2 || !p->prompter->messages.empty())
            return st.SkipWithError("the layer was not duplicated and painted");
        record(st, "BM_WindowDuplicate24MP", sample, true);
    }
}

void BM_WindowDuplicate24MPWork(benchmark::State& st) {
    if (g_program) g_program->closeAll();
    for (auto _ : st) {
        DocumentAlone* alone = photoAlone(1);
        if (!alone) return st.SkipWithError("the photo did not open");
        const Clock::time_point start = Clock::now();
        const bool made = alone->doc.DuplicateLayer();
        const Sample sample{seconds(start, Clock::now()), 0};
        alone->doc.FinishHistoryWrites();
        if (!made) return st.SkipWithError("no duplicate was made");
        record(st, "BM_WindowDuplicate24MPWork", sample, false);
    }
}

void BM_WindowResize200(benchmark::State& st) {
    Program* p = program(st);
    if (!p) return;
    g_alone.reset();
    for (auto _ : st) {
        // A fresh open each time: its history holds the open alone, as for a person.
        p->closeAll();
        CVemoDoc* doc = photoAtWindow(*p, 1);
        if (!doc) return st.SkipWithError("no photo at the window");
        Sample sample;
        const bool painted = timeAtWindow(
            *p, [&] { return p->frame->ExecuteCommand(Cmd::kImageResize); },
            [&] { return doc->State().canvasWidth == 2 * kWidth ? doc : nullptr; }, sample);
        doc->FinishHistoryWrites();
        const bool resized =
            doc->State().canvasWidth == 2 * kWidth && doc->State().canvasHeight == 2 * kHeight;
        p->closeAll();
        if (!painted || !resized || !p->prompter->messages.empty())
            return st.SkipWithError("the picture was not resized and painted");
        record(st, "BM_WindowResize200", sample, true);
    }
}

void BM_WindowResize200Work(benchmark::State& st) {
    if (g_program) g_program->closeAll();
    for (auto _ : st) {
        g_alone.reset();
        DocumentAlone* alone = photoAlone(1);
        if (!alone) return st.SkipWithError("the photo did not open");
        const Clock::time_point start = Clock::now();
        const bool resized = alone->doc.ResizeImage(2 * kWidth, 2 * kHeight);
        const Sample sample{seconds(start, Clock::now()), 0};
        g_alone.reset();
        if (!resized) return st.SkipWithError("the picture was not resized");
        record(st, "BM_WindowResize200Work", sample, false);
    }
}

// The resampling with the command's own step around it (the layers filed before, the step
// and the snapshot after), as the stand-in frame runs the command at once: what the window
// waits for beyond the resampling alone.
void BM_WindowResize200WorkWithStep(benchmark::State& st) {
    if (g_program) g_program->closeAll();
    for (auto _ : st) {
        g_alone.reset();
        DocumentAlone* alone = photoAlone(1);
        if (!alone) return st.SkipWithError("the photo did not open");
        CVemoDoc& doc = alone->doc;
        const int dpi = doc.Engine() ? doc.Engine()->m_nXDpi : 0;
        const Clock::time_point start = Clock::now();
        const bool resized = doc.ApplyImageSize(dpi, 2 * kWidth, 2 * kHeight);
        doc.FinishHistoryWrites();
        const Sample sample{seconds(start, Clock::now()), 0};
        const bool stepped = doc.History().Position() == 1;
        g_alone.reset();
        if (!resized || !stepped) return st.SkipWithError("the picture was not resized");
        record(st, "BM_WindowResize200WorkWithStep", sample, false);
    }
}

void BM_WindowVqdSave10Layers(benchmark::State& st) {
    Program* p = program(st);
    if (!p) return;
    g_alone.reset();
    const std::string path = savedPath("window.vqd");
    for (auto _ : st) {
        CVemoDoc* doc = photoAtWindow(*p, kSavedLayers);
        if (!doc) return st.SkipWithError("no photo of 10 layers at the window");
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        p->files->saveName = Utf8ToUtf16(path);
        Sample sample;
        bool returned = false;
        const bool painted = timeAtWindow(
            *p,
            [&] {
                returned = p->frame->ExecuteCommand(Cmd::kFileSaveAs);
                return returned;
            },
            [&] { return returned && std::filesystem::exists(path) ? doc : nullptr; }, sample);
        if (!painted || !std::filesystem::exists(path) || !p->prompter->messages.empty())
            return st.SkipWithError("the picture was not saved and painted");
        st.counters["file_MB"] = double(std::filesystem::file_size(path, ignored)) / 1e6;
        record(st, "BM_WindowVqdSave10Layers", sample, true);
    }
}

void BM_WindowVqdSave10LayersWork(benchmark::State& st) {
    if (g_program) g_program->closeAll();
    const std::string path = savedPath("alone.vqd");
    for (auto _ : st) {
        DocumentAlone* alone = photoAlone(kSavedLayers);
        if (!alone) return st.SkipWithError("no photo of 10 layers");
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        const Clock::time_point start = Clock::now();
        const bool saved = alone->doc.SaveToFile(Utf8ToUtf16(path));
        const Sample sample{seconds(start, Clock::now()), 0};
        if (!saved) return st.SkipWithError("the picture was not saved");
        record(st, "BM_WindowVqdSave10LayersWork", sample, false);
    }
}

// The photo in 10 layers as a .vqd, written once for the open rows (empty when it could not
// be). The rows run interleaved: whichever comes first writes it, without the window.
std::string layeredFile() {
    const std::string path = savedPath("open.vqd");
    if (std::filesystem::exists(path)) return path;
    if (g_program) g_program->closeAll();
    DocumentAlone* alone = photoAlone(kSavedLayers);
    const bool saved = alone && alone->doc.SaveToFile(Utf8ToUtf16(path));
    g_alone.reset();
    return saved ? path : std::string();
}

void BM_WindowVqdOpen10Layers(benchmark::State& st) {
    const std::string path = layeredFile();
    if (path.empty()) return st.SkipWithError("the .vqd was not written");
    Program* p = program(st);
    if (!p) return;
    g_alone.reset();
    for (auto _ : st) {
        Sample sample;
        CVemoDoc* opened = openAtWindow(*p, path, sample);
        if (!opened || opened->GetLayerCount() != kSavedLayers || !p->prompter->messages.empty())
            return st.SkipWithError("the .vqd was not opened and painted");
        record(st, "BM_WindowVqdOpen10Layers", sample, true);
    }
}

void BM_WindowVqdOpen10LayersWork(benchmark::State& st) {
    const std::string path = layeredFile();
    if (g_program) g_program->closeAll();
    g_alone.reset();
    if (path.empty()) return st.SkipWithError("the .vqd was not written");
    for (auto _ : st) {
        auto alone = std::make_unique<DocumentAlone>();
        const Clock::time_point start = Clock::now();
        const bool opened = alone->open(path);
        const Sample sample{seconds(start, Clock::now()), 0};
        if (!opened || alone->doc.GetLayerCount() != kSavedLayers)
            return st.SkipWithError("the .vqd did not open");
        record(st, "BM_WindowVqdOpen10LayersWork", sample, false);
        alone.reset();
    }
}

// ---- 인쇄

// The page goes to a PDF file at the printer's high resolution, as the print dialog's
// print to file writes it; one printer for both rows.
std::unique_ptr<QPrinter> g_printer;

QPrinter& printerToFile(const std::string& path) {
    if (!g_printer) {
        g_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        g_printer->setOutputFormat(QPrinter::PdfFormat);
    }
    g_printer->setOutputFileName(QString::fromStdString(path));
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return *g_printer;
}

// A fresh open each time, as for a person who opens a photo and prints it: the opened
// picture waits on disk until the print reads it.
void BM_WindowPrint24MP(benchmark::State& st) {
    Program* p = program(st);
    if (!p) return;
    g_alone.reset();
    const std::string path = savedPath("window.pdf");
    for (auto _ : st) {
        p->closeAll();
        CVemoDoc* doc = photoAtWindow(*p, 1);
        const std::vector<CChildFrame*> children =
            doc ? p->documents().Children(*doc) : std::vector<CChildFrame*>();
        auto* view = children.empty() ? nullptr
                                      : qobject_cast<CVemoView*>(children.front()->GetViewWidget());
        if (!view) return st.SkipWithError("no photo at the window");
        view->SetPrinter(&printerToFile(path));
        Sample sample;
        bool returned = false;
        const bool painted = timeAtWindow(
            *p,
            [&] {
                returned = p->frame->ExecuteCommand(Cmd::kFilePrintDirect);
                // A print that ends inside the command still ends with a paint.
                view->viewport()->update();
                return returned;
            },
            [&] { return returned && std::filesystem::exists(path) ? doc : nullptr; }, sample);
        view->SetPrinter(nullptr);
        std::error_code ignored;
        const double bytes = double(std::filesystem::file_size(path, ignored));
        p->closeAll();
        if (!painted || bytes <= 0 || !p->prompter->messages.empty())
            return st.SkipWithError("the photo was not printed and painted");
        st.counters["file_MB"] = bytes / 1e6;
        record(st, "BM_WindowPrint24MP", sample, true);
    }
}

void BM_WindowPrint24MPWork(benchmark::State& st) {
    if (g_program) g_program->closeAll();
    const std::string path = savedPath("alone.pdf");
    for (auto _ : st) {
        g_alone.reset();
        DocumentAlone* alone = photoAlone(1);
        if (!alone) return st.SkipWithError("the photo did not open");
        QPrinter& printer = printerToFile(path);
        const Clock::time_point start = Clock::now();
        const bool printed = CVemoView::PrintWorkImage(printer, alone->doc);
        const Sample sample{seconds(start, Clock::now()), 0};
        g_alone.reset();
        if (!printed) return st.SkipWithError("the photo was not printed");
        record(st, "BM_WindowPrint24MPWork", sample, false);
    }
}

// ---- 되돌리기 and 다시 실행 of the step just made

// Waits at the window until no long work runs, as after a command chosen from the menu.
void waitForWindowWork(Program& p) {
    while (p.frame->LongWorkRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// 되돌리기 and then 다시 실행 at the window, each timed to the first paint once the history
// stands one step back, then where it was.
bool undoRedoAtWindow(Program& p, CVemoDoc& doc, Sample& undo, Sample& redo) {
    doc.FinishHistoryWrites();
    settle();
    const int position = doc.History().Position();
    const bool undone = timeAtWindow(
        p, [&] { return p.frame->ExecuteCommand(Cmd::kEditUndo); },
        [&] { return doc.History().Position() == position - 1 ? &doc : nullptr; }, undo);
    if (!undone || !p.prompter->messages.empty()) return false;
    settle();
    const bool redone = timeAtWindow(
        p, [&] { return p.frame->ExecuteCommand(Cmd::kEditRedo); },
        [&] { return doc.History().Position() == position ? &doc : nullptr; }, redo);
    return redone && p.prompter->messages.empty();
}

// The same at once with the frame's stand-ins.
bool undoRedoAlone(CVemoDoc& doc, Sample& undo, Sample& redo) {
    doc.FinishHistoryWrites();
    const int position = doc.History().Position();
    Clock::time_point start = Clock::now();
    const bool undone = doc.OnEditUndo();
    undo = Sample{seconds(start, Clock::now()), 0};
    start = Clock::now();
    const bool redone = doc.OnEditRedo();
    redo = Sample{seconds(start, Clock::now()), 0};
    return undone && redone && doc.History().Position() == position;
}

// The rows' steps: a filter (반전) on the photo's layer, 이미지 크기 200 %, 레이어 복제.
enum class UndoneStep { kFilter, kResize, kDuplicate };

const char* undoRow(UndoneStep step, bool redo, bool work) {
    static const char* const names[3][2][2] = {
        {{"BM_WindowUndoFilter24MP", "BM_WindowUndoFilter24MPWork"},
         {"BM_WindowRedoFilter24MP", "BM_WindowRedoFilter24MPWork"}},
        {{"BM_WindowUndoResize200", "BM_WindowUndoResize200Work"},
         {"BM_WindowRedoResize200", "BM_WindowRedoResize200Work"}},
        {{"BM_WindowUndoDuplicate24MP", "BM_WindowUndoDuplicate24MPWork"},
         {"BM_WindowRedoDuplicate24MP", "BM_WindowRedoDuplicate24MPWork"}}};
    return names[int(step)][redo ? 1 : 0][work ? 1 : 0];
}

void undoAtWindow(benchmark::State& st, UndoneStep step) {
    Program* p = program(st);
    if (!p) return;
    g_alone.reset();
    for (auto _ : st) {
        // The resize starts from a fresh open each time, as its row above does.
        if (step == UndoneStep::kResize) p->closeAll();
        CVemoDoc* doc = photoAtWindow(*p, 1);
        if (!doc) return st.SkipWithError("no photo at the window");
        const int command = step == UndoneStep::kFilter   ? Cmd::kInvert
                            : step == UndoneStep::kResize ? Cmd::kImageResize
                                                          : Cmd::kLayerDuplicate;
        if (!p->frame->ExecuteCommand(command)) return st.SkipWithError("no step was made");
        waitForWindowWork(*p);
        Sample undo, redo;
        const bool timed = undoRedoAtWindow(*p, *doc, undo, redo);
        if (step == UndoneStep::kResize) p->closeAll();
        if (!timed) return st.SkipWithError("the step was not undone and redone and painted");
        record(st, undoRow(step, false, false), undo, true);
        g_samples[undoRow(step, true, false)].push_back(redo);
    }
}

void undoAlone(benchmark::State& st, UndoneStep step) {
    if (g_program) g_program->closeAll();
    for (auto _ : st) {
        if (step == UndoneStep::kResize) g_alone.reset();
        DocumentAlone* alone = photoAlone(1);
        if (!alone) return st.SkipWithError("the photo did not open");
        CVemoDoc& doc = alone->doc;
        bool made = true;
        if (step == UndoneStep::kFilter) doc.OnInvertColors();
        if (step == UndoneStep::kResize)
            made = doc.ApplyImageSize(doc.Engine() ? doc.Engine()->m_nXDpi : 0, 2 * kWidth,
                                      2 * kHeight);
        if (step == UndoneStep::kDuplicate) made = doc.DuplicateLayer();
        Sample undo, redo;
        const bool timed = made && undoRedoAlone(doc, undo, redo);
        if (step == UndoneStep::kResize) g_alone.reset();
        if (!timed) return st.SkipWithError("the step was not undone and redone");
        record(st, undoRow(step, false, true), undo, false);
        g_samples[undoRow(step, true, true)].push_back(redo);
    }
}

// Each row times the undo; the redo that follows it goes to the table beside it.
void BM_WindowUndoFilter24MP(benchmark::State& st) {
    undoAtWindow(st, UndoneStep::kFilter);
}
void BM_WindowUndoFilter24MPWork(benchmark::State& st) {
    undoAlone(st, UndoneStep::kFilter);
}
void BM_WindowUndoResize200(benchmark::State& st) {
    undoAtWindow(st, UndoneStep::kResize);
}
void BM_WindowUndoResize200Work(benchmark::State& st) {
    undoAlone(st, UndoneStep::kResize);
}
void BM_WindowUndoDuplicate24MP(benchmark::State& st) {
    undoAtWindow(st, UndoneStep::kDuplicate);
}
void BM_WindowUndoDuplicate24MPWork(benchmark::State& st) {
    undoAlone(st, UndoneStep::kDuplicate);
}

// ---- 닫기 of the changed photo, 예 to its save question

// Runs command as the menu runs it and waits, with the same ticker as timeAtWindow, until
// done holds and no long work runs: for a close, whose end no canvas paints.
bool timeUntilDone(Program& p, const std::function<bool()>& command,
                   const std::function<bool()>& done, Sample& sample) {
    FreezeWatch freeze;
    const Clock::time_point start = freeze.Start();
    if (!command()) return false;
    Clock::time_point end = Clock::now();
    while (p.frame->LongWorkRunning() || !done()) {
        if (seconds(start, Clock::now()) * 1e3 > kLongestWaitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        end = Clock::now();
    }
    sample.wait = seconds(start, end);
    sample.frozen = freeze.LongestUntil(end);
    return true;
}

void BM_WindowCloseSave24MP(benchmark::State& st) {
    Program* p = program(st);
    if (!p) return;
    g_alone.reset();
    const std::string path = savedPath("closed.jpg");
    for (auto _ : st) {
        CVemoDoc* doc = photoAtWindow(*p, 1);
        if (!doc || !p->frame->ExecuteCommand(Cmd::kInvert)) return st.SkipWithError("no photo");
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        p->files->saveName = Utf8ToUtf16(path);
        p->prompter->answer = Prompter::kAnswerYes;
        settle();
        Sample sample;
        const bool closed = timeUntilDone(
            *p, [&] { return p->frame->ExecuteCommand(Cmd::kFileClose); },
            [&] { return p->documents().Documents().empty(); }, sample);
        p->prompter->answer = Prompter::kAnswerNo;
        // The one message is the save question.
        const bool asked = p->prompter->messages.size() == 1;
        p->prompter->messages.clear();
        if (!closed || !asked || !std::filesystem::exists(path))
            return st.SkipWithError("the photo was not saved and closed");
        record(st, "BM_WindowCloseSave24MP", sample, true);
    }
}

// The save alone: the changed photo written as the same JPEG at once.
void BM_WindowCloseSave24MPWork(benchmark::State& st) {
    if (g_program) g_program->closeAll();
    const std::string path = savedPath("alone.jpg");
    for (auto _ : st) {
        DocumentAlone* alone = photoAlone(1);
        if (!alone) return st.SkipWithError("the photo did not open");
        alone->doc.OnInvertColors();
        alone->doc.FinishHistoryWrites();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        const Clock::time_point start = Clock::now();
        const bool saved = alone->doc.SaveToFile(Utf8ToUtf16(path));
        const Sample sample{seconds(start, Clock::now()), 0};
        if (!saved) return st.SkipWithError("the photo was not saved");
        record(st, "BM_WindowCloseSave24MPWork", sample, false);
    }
}

// One command a repetition; the cheap rows take more repetitions, the load swings them most.
#define WINDOW_ROW(name, repetitions)                                                              \
    BENCHMARK(name)                                                                                \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseManualTime()                                                                          \
        ->Iterations(1)                                                                            \
        ->Repetitions(repetitions)
WINDOW_ROW(BM_WindowOpen24MP, kRepetitions + 2);
WINDOW_ROW(BM_WindowOpen24MPWork, kRepetitions + 2);
WINDOW_ROW(BM_WindowDuplicate24MP, kRepetitions + 4);
WINDOW_ROW(BM_WindowDuplicate24MPWork, kRepetitions + 4);
WINDOW_ROW(BM_WindowResize200, kRepetitions);
WINDOW_ROW(BM_WindowResize200Work, kRepetitions);
WINDOW_ROW(BM_WindowResize200WorkWithStep, kRepetitions);
WINDOW_ROW(BM_WindowVqdSave10Layers, kRepetitions);
WINDOW_ROW(BM_WindowVqdSave10LayersWork, kRepetitions);
WINDOW_ROW(BM_WindowVqdOpen10Layers, kRepetitions);
WINDOW_ROW(BM_WindowVqdOpen10LayersWork, kRepetitions);
WINDOW_ROW(BM_WindowPrint24MP, kRepetitions);
WINDOW_ROW(BM_WindowPrint24MPWork, kRepetitions);
WINDOW_ROW(BM_WindowCloseSave24MP, kRepetitions);
WINDOW_ROW(BM_WindowCloseSave24MPWork, kRepetitions);
WINDOW_ROW(BM_WindowUndoFilter24MP, kRepetitions);
WINDOW_ROW(BM_WindowUndoFilter24MPWork, kRepetitions);
WINDOW_ROW(BM_WindowUndoResize200, kRepetitions);
WINDOW_ROW(BM_WindowUndoResize200Work, kRepetitions);
WINDOW_ROW(BM_WindowUndoDuplicate24MP, kRepetitions);
WINDOW_ROW(BM_WindowUndoDuplicate24MPWork, kRepetitions);

void printTable() {
    std::printf("\n%-26s %10s %10s %7s %11s   (medians; target ratio at most 1.5, frozen under "
                "0.3 s)\n",
                "at the window, 6000x4000", "ours s", "work s", "ratio", "frozen s");
    for (const char* row :
         {"BM_WindowOpen24MP", "BM_WindowDuplicate24MP", "BM_WindowResize200",
          "BM_WindowVqdSave10Layers", "BM_WindowVqdOpen10Layers", "BM_WindowPrint24MP",
          "BM_WindowCloseSave24MP", "BM_WindowUndoFilter24MP", "BM_WindowRedoFilter24MP",
          "BM_WindowUndoResize200", "BM_WindowRedoResize200", "BM_WindowUndoDuplicate24MP",
          "BM_WindowRedoDuplicate24MP"}) {
        std::vector<double> waits, works, frozen;
        size_t blank = 0;
        for (const Sample& s : g_samples[row]) {
            waits.push_back(s.wait);
            frozen.push_back(s.frozen);
            blank += s.shown ? 0 : 1;
        }
        for (const Sample& s : g_samples[std::string(row) + "Work"])
            works.push_back(s.wait);
        if (waits.empty() || works.empty()) continue;
        const double ours = median(waits), work = median(works);
        std::printf("%-26s %10.3f %10.3f %7.2f %11.3f   (%zu runs, frozen at most %.3f)\n", row + 3,
                    ours, work, ours / work, median(frozen), waits.size(),
                    *std::max_element(frozen.begin(), frozen.end()));
        if (blank > 0)
            std::printf("%-26s the paint that ended the wait showed no picture, only the "
                        "surround, in %zu of %zu runs\n",
                        "", blank, waits.size());
    }
    std::vector<double> withStep, resize;
    for (const Sample& s : g_samples["BM_WindowResize200WorkWithStep"])
        withStep.push_back(s.wait);
    for (const Sample& s : g_samples["BM_WindowResize200"])
        resize.push_back(s.wait);
    if (!withStep.empty() && !resize.empty())
        std::printf("WindowResize200 beside its work with the command's history step: %.3f s, "
                    "ratio %.2f\n",
                    median(withStep), median(resize) / median(withStep));
}

} // namespace

int main(int argc, char** argv) {
    BenchFolder folder;
    if (!folder.Make("bench_window_commands")) return 1;
    g_folder = folder.dir.string();
    g_photo = g_folder + "/photo.jpg";
    // The stand-ins' history goes where the program's does: the cache folder on disk.
    std::error_code error;
    std::filesystem::create_directories(g_folder + "/home", error);
    setenv("BRISCA_HOME", (g_folder + "/home").c_str(), 1);
    if (!writePhoto()) {
        std::fprintf(stderr, "the photo could not be written\n");
        return 1;
    }
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    return RunQtBenchmarks(int(args.size()), args.data(), [] {
        g_alone.reset();
        g_program.reset();
        g_printer.reset();
        printTable();
    });
}
