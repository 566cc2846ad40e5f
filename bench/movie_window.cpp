// The movie maker's slide show of three 6000 x 4000 photos at the default output size
// (320 x 240), with a cut, a pan and a fade, as a person meets it at the window:
//   BM_MovieSlideShow24MP       "무비 출력" pressed on the real maker of the real main window
//                               offscreen, until the button is on again
//   BM_MovieSlideShow24MPWork   the same job run by the output engine over the frame's
//                               stand-ins, where every step runs at once on this thread
// A timer ticking every 10 ms on the window's thread gives the longest stretch in which the
// window could not answer ("frozen"). In the Work row that is the longest single step of the
// run as it ran when every picture step stayed on the window's thread. Repetitions run
// interleaved; the table at the end gives the medians and the load.

#include "MovieTestHost.h"

#include "dialogs/ProgramDialogs.h"
#include "dialogs/ProgramPanels.h"
#include "document/VemoDoc.h"
#include "movie/BannerPictures.h"
#include "movie/MovieMaker.h"
#include "movie/MovieOutput.h"
#include "platform/Prompter.h"
#include "platform/Utf.h"
#include "platform/qt/FontAliases.h"
#include "platform/qt/QtText.h"
#include "res/MovieMakerIds.h"
#include "shell/Settings.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ProgramParts.h"
#include "shell/qt/VemoApp.h"

#include "bench/BenchSupport.h"
#include "bench/PhotoFile.h"
#include "bench/ProgramBench.h"
#include "bench/QtBench.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The run's working copy, written at once as the frame's stand-ins run the long work.
bool saveWorkingCopy(CVemoDoc& doc, const std::u16string& path) {
    bool saved = false;
    doc.SaveWorkingCopyAsLongWork(path, [&saved](bool made) { saved = made; });
    return saved;
}

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kRepetitions = 5;
constexpr int kLongestRunMs = 600000;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string g_folder;
std::vector<std::string> g_photos;
const char16_t* const kCodes[] = {u" ", u"P→", u"F"};

struct Sample {
    double wait = 0;
    double frozen = 0;
};
std::map<std::string, std::vector<Sample>> g_samples;

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The banner's text dialog answers at once with a line of text.
class TextAnsweringDialogs : public ProgramDialogs {
public:
    std::optional<TextInput> RunTextDialog(const TextInput& seed, int, int) override {
        TextInput answer = seed;
        answer.text = u"Banner";
        answer.fontHeight = 40;
        return answer;
    }
};

// Any message is a failure of the run; it is kept and answered at once.
class RecordingPrompter : public Prompter {
public:
    Answer ShowMessage(std::u16string_view text, Buttons) override {
        messages.emplace_back(text);
        return kAnswerNo;
    }
    std::vector<std::u16string> messages;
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
        parts.frame.dialogs = std::make_unique<TextAnsweringDialogs>();
        auto prompter = std::make_unique<RecordingPrompter>();
        this->prompter = prompter.get();
        parts.frame.prompter = std::move(prompter);
        app = std::make_unique<CVemoApp>(QStringList{QStringLiteral("brisca")}, std::move(parts));
        if (error || app->InitInstance() != CVemoApp::Start::Running) return;
        frame = app->MainFrame();
        maker = dynamic_cast<CDlg_Movie_Maker*>(frame->Panel(PanelKind::MovieMaker));
        if (!maker) return;
        maker->ExecuteCommand(MovieMakerId::kModeSlideShow);
        for (size_t i = 0; i < g_photos.size(); ++i) {
            maker->AddImages(MovieImageKind::kPicture, false, QString::fromStdString(g_photos[i]));
            maker->LstTransitions()->item(int(i))->setText(ToQString(kCodes[i % 3]));
        }
        maker->SetOutputFileName(QString::fromStdString(g_folder + "/show.mpg"));
    }
    ~Program() {
        if (app) app->ExitInstance(0);
    }
    bool running() const {
        const QWidget* button =
            maker->findChild<QWidget*>(QString::number(MovieMakerId::kMakeMovie));
        return button && !button->isEnabled();
    }

    std::unique_ptr<CVemoApp> app;
    CMainFrame* frame = nullptr;
    CDlg_Movie_Maker* maker = nullptr;
    RecordingPrompter* prompter = nullptr;
};

std::unique_ptr<Program> g_program;

Program* program(benchmark::State& st) {
    if (!g_program) g_program = std::make_unique<Program>();
    if (!g_program->maker) {
        st.SkipWithError("the program or its movie maker did not start");
        return nullptr;
    }
    return g_program.get();
}

// Runs start and the event loop until finished says so, timing the whole and the longest
// stretch between two ticks of a 10 ms timer on this thread.
bool timed(const std::function<bool()>& start, const std::function<bool()>& finished,
           Sample& sample) {
    FreezeWatch freeze;
    const Clock::time_point begin = freeze.Start();
    if (!start()) return false;
    QElapsedTimer limit;
    limit.start();
    while (!finished() && limit.elapsed() < kLongestRunMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const Clock::time_point end = Clock::now();
    sample.wait = seconds(begin, end);
    sample.frozen = freeze.LongestUntil(end);
    return finished();
}

void record(benchmark::State& st, const char* name, const Sample& sample) {
    st.SetIterationTime(sample.wait);
    st.counters["frozen_ms"] = sample.frozen * 1e3;
    g_samples[name].push_back(sample);
}

void BM_MovieSlideShow24MP(benchmark::State& st) {
    Program* p = program(st);
    if (!p) return;
    for (auto _ : st) {
        Sample sample;
        const bool ended = timed(
            [&] {
                p->maker->ExecuteCommand(MovieMakerId::kMakeMovie);
                return p->running();
            },
            [&] { return !p->running(); }, sample);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!ended || !p->prompter->messages.empty() || p->maker->LstLog()->count() == 0 ||
            p->maker->LstLog()->item(0)->text() != u" (작업 완료)")
            return st.SkipWithError("the slide show was not made");
        record(st, "BM_MovieSlideShow24MP", sample);
    }
}

void BM_MovieSlideShow24MPWork(benchmark::State& st) {
    Program* p = program(st);
    if (!p) return;
    MovieOutputJob job = p->maker->OutputJob();
    job.m_editOutputName = Utf8ToUtf16(g_folder + "/alone.mpg");
    job.m_nRunCounter = 1 << 20; // a folder of its own, whatever the window's runs left
    // The window's last run goes (with its folder) before this one starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto _ : st) {
        FakeOutputHost host;
        host.frame.m_nMovieWidth = p->frame->m_nMovieWidth;
        host.frame.m_nMovieHeight = p->frame->m_nMovieHeight;
        std::optional<bool> made;
        auto run = std::make_unique<MovieOutputRun>(host, job, [&](bool ok) { made = ok; });
        Sample sample;
        const bool ended =
            timed([&] { return run->Start(); }, [&] { return made.has_value(); }, sample);
        run.reset();
        if (!ended || made != std::optional<bool>(true) || !host.messages.empty()) {
            for (const QString& line : host.log)
                std::fprintf(stderr, "%s\n", qPrintable(line));
            return st.SkipWithError("the slide show was not made");
        }
        record(st, "BM_MovieSlideShow24MPWork", sample);
    }
}

// One slide's picture steps as the run makes them, each timed alone on this thread: the
// open (the decode and the document's layers), the pan's enlarged copy (resize and JPEG),
// the resize to the slide, the slide's JPEG and the close, and the read-back. Besides, what a
// banner chosen for the slide show does with such a photo: its layered file written and
// opened again.
void BM_SlidePictureSteps24MP(benchmark::State& st) {
    FakeOutputHost host;
    const std::u16string photo = Utf8ToUtf16(g_photos[0]);
    const std::u16string zoom = Utf8ToUtf16(g_folder + "/zoom.jpg");
    const std::u16string main = Utf8ToUtf16(g_folder + "/main.jpg");
    const std::u16string layered = Utf8ToUtf16(g_folder + "/banner.vqd");
    std::vector<uint8_t> frame(size_t(RowBytes24(320) * 240));
    for (auto _ : st) {
        Clock::time_point t = Clock::now();
        auto lap = [&t](benchmark::State& state, const char* name) {
            const Clock::time_point now = Clock::now();
            state.counters[name] = seconds(t, now) * 1e3;
            t = now;
        };
        const Clock::time_point start = t;
        CVemoDoc* doc = host.OpenPictureDocument(photo, nullptr);
        if (!doc) return st.SkipWithError("the photo did not open");
        lap(st, "open_ms");
        if (!doc->ResizeImage(480, 360) || !saveWorkingCopy(*doc, zoom))
            return st.SkipWithError("no enlarged copy");
        lap(st, "pan_copy_ms");
        if (!doc->ResizeImage(320, 240)) return st.SkipWithError("no resize");
        lap(st, "resize_ms");
        if (!saveWorkingCopy(*doc, main)) return st.SkipWithError("no slide copy");
        host.CloseDocument(doc);
        lap(st, "copy_close_ms");
        int w = 0, h = 0;
        CopyImageWindow(320, 240, main, frame.data(), &w, &h);
        lap(st, "read_back_ms");
        st.SetIterationTime(seconds(start, Clock::now()));
        doc = host.OpenPictureDocument(photo, nullptr);
        if (!doc) return st.SkipWithError("the photo did not open");
        t = Clock::now();
        if (!doc->SaveToFile(layered)) return st.SkipWithError("no layered file");
        lap(st, "banner_vqd_save_ms");
        host.CloseDocument(doc);
        doc = host.OpenPictureDocument(layered, nullptr);
        if (!doc) return st.SkipWithError("the layered file did not open");
        lap(st, "banner_vqd_reopen_ms");
        host.CloseDocument(doc);
    }
}

// A banner chosen for the slide show: the photo opened, its text typed, its layered file
// written and opened again on its text layer.
//   BM_MovieBanner24MP       AddImages of the top banner on the real maker, until the layered
//                            file is open again and the window has let go of the work
//   BM_MovieBanner24MPWork   the same steps at once on the window's thread, as they ran before
std::u16string bannerName() {
    return Utf8ToUtf16(g_photos[0].substr(0, g_photos[0].size() - 4) + "_0.vqd");
}

CVemoDoc* openBanner(Program& p) {
    for (CVemoDoc* doc : p.frame->Documents().Documents())
        if (doc->GetPathName() == bannerName() && doc->CurLayer() == doc->FindNearestTextLayer())
            return doc;
    return nullptr;
}

// Closes what a banner row left and removes its file, so each repetition writes the same name.
bool clearBanner(Program& p) {
    const bool made = openBanner(p) && p.prompter->messages.empty();
    for (CVemoDoc* doc : p.frame->Documents().Documents())
        p.frame->Documents().CloseDocument(*doc);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(Utf16ToUtf8(bannerName())), error);
    p.frame->m_nBannerSerial = 0;
    return made;
}

void BM_MovieBanner24MP(benchmark::State& st) {
    Program* p = program(st);
    if (!p) return;
    clearBanner(*p);
    for (auto _ : st) {
        Sample sample;
        const bool ended = timed(
            [&] {
                p->maker->AddImages(MovieImageKind::kTopBanner, false,
                                    QString::fromStdString(g_photos[0]));
                return true;
            },
            [&] { return !p->frame->LongWorkRunning() && openBanner(*p); }, sample);
        if (!clearBanner(*p) || !ended) return st.SkipWithError("the banner was not made");
        record(st, "BM_MovieBanner24MP", sample);
    }
}

void BM_MovieBanner24MPWork(benchmark::State& st) {
    Program* p = program(st);
    if (!p) return;
    clearBanner(*p);
    CDocManager& docs = p->frame->Documents();
    for (auto _ : st) {
        Sample sample;
        timed(
            [&] {
                CVemoDoc* doc = docs.OpenNewDocumentFile(Utf8ToUtf16(g_photos[0]));
                if (!doc) return false;
                doc->InputText(Point{doc->State().canvasWidth / 2, doc->State().canvasHeight},
                               false);
                if (!doc->SaveToFile(bannerName())) return false;
                doc->SetCurrentLayer(doc->Layers().GetLastLayer());
                docs.CloseDocument(*doc);
                CVemoDoc* saved = docs.OpenNewDocumentFile(bannerName());
                if (!saved) return false;
                const int textLayer = saved->FindNearestTextLayer();
                if (textLayer >= 0) saved->SetCurrentLayer(textLayer);
                saved->OnToolMove();
                return true;
            },
            [] { return true; }, sample);
        if (!clearBanner(*p)) return st.SkipWithError("the banner was not made");
        record(st, "BM_MovieBanner24MPWork", sample);
    }
}

#define MOVIE_ROW(name)                                                                            \
    BENCHMARK(name)                                                                                \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseManualTime()                                                                          \
        ->Iterations(1)                                                                            \
        ->Repetitions(kRepetitions)
MOVIE_ROW(BM_MovieSlideShow24MP);
MOVIE_ROW(BM_MovieSlideShow24MPWork);
MOVIE_ROW(BM_SlidePictureSteps24MP);
MOVIE_ROW(BM_MovieBanner24MP);
MOVIE_ROW(BM_MovieBanner24MPWork);

std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void printBannerTable() {
    std::vector<double> ours, work, frozen, workFrozen;
    for (const Sample& s : g_samples["BM_MovieBanner24MP"]) {
        ours.push_back(s.wait);
        frozen.push_back(s.frozen);
    }
    for (const Sample& s : g_samples["BM_MovieBanner24MPWork"]) {
        work.push_back(s.wait);
        workFrozen.push_back(s.frozen);
    }
    if (ours.empty() || work.empty()) return;
    std::printf("\nbanner of a %dx%d photo (medians of %zu interleaved runs, load %s)\n", kWidth,
                kHeight, ours.size(), load().c_str());
    std::printf("%-28s %9s %11s\n", "", "whole s", "frozen s");
    std::printf("%-28s %9.3f %11.3f\n", "at the window (ours)", median(ours), median(frozen));
    std::printf("%-28s %9.3f %11.3f   (every step on this thread)\n", "the steps at once",
                median(work), median(workFrozen));
    std::printf("ratio of the whole: %.2f; frozen: %.3f of the steps at once\n",
                median(ours) / median(work), median(frozen) / median(workFrozen));
}

void printTable() {
    printBannerTable();
    std::vector<double> ours, work, frozen, workFrozen;
    for (const Sample& s : g_samples["BM_MovieSlideShow24MP"]) {
        ours.push_back(s.wait);
        frozen.push_back(s.frozen);
    }
    for (const Sample& s : g_samples["BM_MovieSlideShow24MPWork"]) {
        work.push_back(s.wait);
        workFrozen.push_back(s.frozen);
    }
    if (ours.empty() || work.empty()) return;
    std::printf("\nslide show of 3 photos of %dx%d at 320x240 (medians of %zu interleaved runs, "
                "load %s)\n",
                kWidth, kHeight, ours.size(), load().c_str());
    std::printf("%-28s %9s %11s\n", "", "whole s", "frozen s");
    std::printf("%-28s %9.3f %11.3f   (frozen at most %.3f)\n", "at the window (ours)",
                median(ours), median(frozen), *std::max_element(frozen.begin(), frozen.end()));
    std::printf("%-28s %9.3f %11.3f   (every step on this thread)\n", "the run's work alone",
                median(work), median(workFrozen));
    std::printf("ratio of the whole: %.2f; frozen: %.3f of the work alone's longest step\n",
                median(ours) / median(work), median(frozen) / median(workFrozen));
}

} // namespace

int main(int argc, char** argv) {
    BenchFolder folder;
    if (!folder.Make("bench_movie_window")) return 1;
    g_folder = folder.dir.string();
    std::error_code error;
    std::filesystem::create_directories(g_folder + "/home", error);
    setenv("BRISCA_HOME", (g_folder + "/home").c_str(), 1);
    const std::string first = g_folder + "/photo0.jpg";
    if (!WritePhotoJpeg(first, kWidth, kHeight)) {
        std::fprintf(stderr, "the photo could not be written\n");
        return 1;
    }
    g_photos.push_back(first);
    for (int i = 1; i < 3; ++i) {
        g_photos.push_back(g_folder + "/photo" + std::to_string(i) + ".jpg");
        std::filesystem::copy_file(first, g_photos.back(), error);
    }
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    return RunQtBenchmarks(int(args.size()), args.data(), [] {
        g_program.reset();
        printTable();
    });
}
