// What the tool windows make the document do on a 6000 x 4000 layer, each beside its peer
// in the same run:
// - the free-rotation window's needle: 100 moves, each a preview (the preview base and the
//   committed layer back, then the rotated frame), beside two memcpy of the layer per move,
//   the least a preview that starts from a clean layer copies;
// - the window's release of the needle at 30 degrees (the preview turned on the layer),
//   its Cancel and its OK, through the real window, beside one memcpy of the layer for the
//   release and Cancel, and for OK beside the exact turn its history step records (the
//   same warp called alone) plus that step, and the rotate command's own turn by 30 degrees;
// - the same release at the program's own window: the real main frame offscreen with a
//   6000 x 4000 picture, the needle let go in its rotation window, timed from the release to
//   the first repaint of the canvas, beside the release's work alone (the preview and the
//   turn the window asks of the document) on the same picture in the same program;
// - a release of the colour-range panel's slider (the layer back from the preview base, the
//   selection reset, the scan of every pixel against the sample) beside ImageMagick
//   replacing every pixel near one colour in a picture of the same size, run as a command.

#include "bench/BenchSupport.h"
#include "bench/DocumentBench.h"
#include "bench/QtBench.h"
#include "dialogs/ProgramDialogs.h"
#include "dialogs/ProgramPanels.h"
#include "dialogs/RotateWindow.h"
#include "image/ZuGrim.h"
#include "platform/Locations.h"
#include "res/CommandIds.h"
#include "shell/Settings.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ProgramParts.h"
#include "shell/qt/ShadeButton.h"
#include "shell/qt/VemoApp.h"
#include "shell/qt/VemoView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kMoves = 100;

BenchDocument& document() {
    static BenchDocument* d = new BenchDocument(kWidth, kHeight);
    return *d;
}

double g_needle = 0, g_needlePeer = 0;
double g_range = 0, g_rangePeer = 0;
std::string g_ppm;
std::map<std::string, double> g_window;

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_RotationNeedleMoves(benchmark::State& st) {
    BenchDocument& d = document();
    if (!d.ok) {
        st.SkipWithError("no document");
        return;
    }
    d.doc.OnFreeRotate();
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        // A drag round the dial, one degree and a half a move.
        for (int i = 1; i <= kMoves; ++i)
            d.doc.PreviewRotation(i * 1.5);
        total += seconds(t0);
    }
    g_needle = total / double(st.iterations());
}
// One pass of the hundred moves: each grows the restored layer once to hold the turned frame.
BENCHMARK(BM_RotationNeedleMoves)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Seconds an iteration for rounds x copies memcpy of the layer's colour rows and alpha.
double layerCopies(benchmark::State& st, int rounds, int copies) {
    const LayerRecord& r = document().doc.State().layers[document().doc.CurLayer()];
    const size_t colour = size_t(r.colourBytes), plane = size_t(r.alphaBytes);
    std::vector<uint8_t> a(colour, 1), b(colour, 2), c(plane, 3), e(plane, 4);
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) {
            for (int k = 0; k < copies; ++k) {
                std::memcpy((k & 1 ? b : a).data(), (k & 1 ? a : b).data(), colour);
                std::memcpy((k & 1 ? e : c).data(), (k & 1 ? c : e).data(), plane);
            }
            benchmark::DoNotOptimize(a.data());
            benchmark::DoNotOptimize(c.data());
        }
        total += seconds(t0);
    }
    return total / double(st.iterations());
}

void BM_PeerMemcpyNeedleMoves(benchmark::State& st) {
    g_needlePeer = layerCopies(st, kMoves, 2);
}
BENCHMARK(BM_PeerMemcpyNeedleMoves)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// ---- The rotation window's release, Cancel and OK

constexpr double kTurn = 30;

// A fresh picture with noise in it, the rotation tool chosen and its window shown.
struct RotationScene {
    RotationScene() : bench(kWidth, kHeight) {
        if (!bench.ok) return;
        LayerRecord& r = DocumentFixture::State(bench.doc).layers[bench.doc.CurLayer()];
        PaintNoise(r, 41);
        bench.doc.CommitLayer(bench.doc.CurLayer());
        bench.doc.OnFreeRotate();
        window = std::make_unique<DlgRotate>(DlgRotate::Roles{.tools = bench.frame,
                                                              .placement = bench.frame,
                                                              .windows = bench.frame},
                                             QApplication::font(), nullptr);
        window->show();
    }
    // The needle dragged from the level right to kTurn degrees and let go there.
    void pressAndMove() {
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 110));
        const QPointF to(DlgRotate::kDialX + 20 * std::cos(kTurn * M_PI / 180),
                         DlgRotate::kDialY - 20 * std::sin(kTurn * M_PI / 180));
        QMouseEvent move(QEvent::MouseMove, to, window->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &move);
        releaseAt = to.toPoint();
    }
    void release() { QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, releaseAt); }
    BenchDocument bench;
    std::unique_ptr<DlgRotate> window;
    QPoint releaseAt;
};

double& windowFigure(const char* name) {
    return g_window[name];
}

// Seconds an iteration of act, with prepare run before it untimed.
template <typename Prepare, typename Act>
double timeEach(benchmark::State& st, Prepare prepare, Act act) {
    double total = 0;
    for (auto _ : st) {
        st.PauseTiming();
        prepare();
        st.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        act();
        total += seconds(t0);
    }
    return total / double(st.iterations());
}

void BM_RotationRelease(benchmark::State& st) {
    RotationScene s;
    if (!s.bench.ok) return st.SkipWithError("no document");
    windowFigure("release") = timeEach(
        st, [&] { s.pressAndMove(); }, [&] { s.release(); });
}
BENCHMARK(BM_RotationRelease)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_RotationCancel(benchmark::State& st) {
    RotationScene s;
    if (!s.bench.ok) return st.SkipWithError("no document");
    windowFigure("cancel") = timeEach(
        st,
        [&] {
            s.bench.doc.OnFreeRotate();
            s.window->show();
            s.pressAndMove();
            s.release();
        },
        [&] { s.window->OnCancel(); });
}
BENCHMARK(BM_RotationCancel)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_RotationOk(benchmark::State& st) {
    double total = 0;
    for (auto _ : st) {
        st.PauseTiming();
        RotationScene s;
        if (!s.bench.ok) return st.SkipWithError("no document");
        s.pressAndMove();
        s.release();
        st.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        s.window->OnOK();
        total += seconds(t0);
        st.PauseTiming();
        if (s.bench.doc.History().Top() < 1) return st.SkipWithError("OK recorded no step");
        st.ResumeTiming();
    }
    windowFigure("ok") = total / double(st.iterations());
}
BENCHMARK(BM_RotationOk)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PeerMemcpyLayer(benchmark::State& st) {
    windowFigure("copy") = layerCopies(st, 1, 1);
}
BENCHMARK(BM_PeerMemcpyLayer)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// What OK cannot do without: the exact warp onto the 30 degree frame, called alone on a
// layer of the turned size, then the history step of the turned layer.
void BM_RotationExactTurnAndStep(benchmark::State& st) {
    double turn = 0, step = 0;
    for (auto _ : st) {
        st.PauseTiming();
        BenchDocument d(kWidth, kHeight);
        if (!d.ok) return st.SkipWithError("no document");
        CVemoDoc& doc = d.doc;
        const int cur = doc.CurLayer();
        PaintNoise(DocumentFixture::State(doc).layers[cur], 41);
        doc.CommitLayer(cur);
        doc.OnFreeRotate();
        doc.PreviewRotation(kTurn);
        Point box[4] = {doc.FrameCorners()[0], doc.FrameCorners()[1], doc.FrameCorners()[2],
                        doc.FrameCorners()[3]};
        int minX = 0, minY = 0, boxWidth = 0, boxHeight = 0;
        ZuGrim::FreeTransformBounds(box, minX, minY, boxWidth, boxHeight);
        LayerStack::InitArgs args = LayerStack::InitArgs::ForSlot(doc.State(), cur);
        args.width = boxWidth;
        args.height = boxHeight;
        if (!doc.MaterializeCommitted(cur) || !doc.Layers().InitLayer(args) || !doc.BeginEdit(cur))
            return st.SkipWithError("no turned layer");
        st.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const bool turned =
            doc.Engine()->FreeTransform(0, 0, boxWidth, boxHeight, box, doc.Committed(),
                                        DocumentFixture::State(doc), cur, true);
        turn += seconds(t0);
        if (!turned || !doc.EndEdit(cur, false)) return st.SkipWithError("the turn failed");
        const auto t1 = std::chrono::steady_clock::now();
        doc.PushUndo(u"자유회전", 0, cur);
        step += seconds(t1);
    }
    windowFigure("turn") = turn / double(st.iterations());
    windowFigure("step") = step / double(st.iterations());
    st.counters["step_ms"] = 1000 * step / double(st.iterations());
}
BENCHMARK(BM_RotationExactTurnAndStep)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The rotate command's turn by 30 degrees (nearest sample) on the same picture.
void BM_RotateLayer(benchmark::State& st) {
    BenchDocument& d = document();
    if (!d.ok) return st.SkipWithError("no document");
    const float degrees = float(st.range(0));
    const int cur = d.doc.CurLayer();
    int w = 0, h = 0;
    Point corners[4];
    ZuGrim::CalcRotation(true, kWidth, kHeight, degrees, corners, w, h);
    double total = 0;
    BenchDocument turned(w, h);
    if (!turned.ok || !turned.doc.BeginEdit(turned.doc.CurLayer()) ||
        !d.doc.MaterializeCommitted(cur))
        return st.SkipWithError("no target");
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        turned.doc.Engine()->RotateLayer(d.doc.Committed(), DocumentFixture::State(turned.doc), cur,
                                         degrees);
        total += seconds(t0);
    }
    windowFigure("rotate30") = total / double(st.iterations());
}
BENCHMARK(BM_RotateLayer)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// ---- The release at the program's window

// The program as it starts, quiet (no update check, no splash, modal dialogs cancelled),
// with a 6000 x 4000 picture of noise open, the rotation tool chosen and its window shown.
struct WindowScene {
    WindowScene() { start(); }
    void start() {
        std::filesystem::copy_file(std::string(BRISCA_SOURCE_DIR) + "/res/" + kSettingsFileName,
                                   Locations::ConfigFolder() + "/" + kSettingsFileName,
                                   std::filesystem::copy_options::overwrite_existing);
        AppParts parts = MakeProgramParts();
        parts.frame.dialogs = std::make_unique<ProgramDialogs>();
        parts.frame.fileDialogs = std::make_unique<ProgramFileDialogs>();
        parts.frame.panels = std::make_unique<ProgramPanels>();
        parts.updateHook.reset();
        parts.runModal = [](QDialog&) { return int(QDialog::Rejected); };
        parts.showSplash = [](CMainFrame&, int) {};
        app = std::make_unique<CVemoApp>(QStringList{QStringLiteral("brisca")}, std::move(parts));
        if (app->InitInstance() != CVemoApp::Start::Running) return;
        frame = app->MainFrame();
        frame->setGeometry(0, 30, 1200, 800);
        frame->show();
        frame->m_nNewWidth = kWidth;
        frame->m_nNewHeight = kHeight;
        frame->m_nNewImageBits = 24;
        frame->m_nNewImageMode = 0;
        doc = frame->Documents().OpenNewDocument();
        if (!doc) return;
        PaintNoise(DocumentFixture::State(*doc).layers[doc->CurLayer()], 41);
        doc->CommitLayer(doc->CurLayer());
        view = dynamic_cast<CVemoView*>(frame->Documents().Children(*doc).front()->GetView());
        doc->OnFreeRotate();
        window = qobject_cast<DlgRotate*>(frame->Panel(PanelKind::Rotate));
        settle();
    }
    ~WindowScene() {
        if (app) app->ExitInstance(0);
    }
    bool ok() const { return doc && view && window && window->isVisible(); }
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The turn runs as the frame's long work; its end comes through the window's events.
    void waitForWork() {
        while (frame->LongWorkRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // The needle dragged to kTurn degrees, the drag's preview shown.
    void pressAndMove() {
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(30, 110));
        const QPointF to(DlgRotate::kDialX + 20 * std::cos(kTurn * M_PI / 180),
                         DlgRotate::kDialY - 20 * std::sin(kTurn * M_PI / 180));
        QMouseEvent move(QEvent::MouseMove, to, window->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &move);
        releaseAt = to.toPoint();
        settle();
    }
    std::unique_ptr<CVemoApp> app;
    CMainFrame* frame = nullptr;
    CVemoDoc* doc = nullptr;
    CVemoView* view = nullptr;
    DlgRotate* window = nullptr;
    QPoint releaseAt;
};

// Notes the end of the canvas's first paint once armed and ready. The turn runs as the
// frame's long work, while the canvas shows the picture as it was: only a paint after that
// work has ended shows the turn.
class PaintWatch : public QObject {
public:
    std::function<bool()> ready = [] { return true; };
    bool armed = false;
    bool painted = false;
    std::chrono::steady_clock::time_point paintedAt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // The paint itself is part of the wait: it is timed to its end.
            watched->removeEventFilter(this);
            QCoreApplication::sendEvent(watched, event);
            watched->installEventFilter(this);
            if (armed && !painted && ready()) {
                painted = true;
                paintedAt = std::chrono::steady_clock::now();
            }
            return true;
        }
        return false;
    }
};

// Seconds from the release to the end of the canvas's first paint after it.
double releaseAtWindow(WindowScene& s, PaintWatch& watch) {
    QWidget* canvas = s.view->viewport();
    watch.armed = false;
    watch.painted = false;
    watch.ready = [&s] { return !s.frame->LongWorkRunning() && !s.view->HoldsPicture(); };
    canvas->installEventFilter(&watch);
    const auto t0 = std::chrono::steady_clock::now();
    QTest::mouseRelease(s.window, Qt::LeftButton, Qt::NoModifier, s.releaseAt);
    watch.armed = true;
    // The work ends on the worker: the loop waits by the clock, not by a count of passes
    // that find no event.
    const auto deadline = t0 + std::chrono::seconds(30);
    while (!watch.painted && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!watch.painted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    canvas->removeEventFilter(&watch);
    if (!watch.painted) return -1;
    return std::chrono::duration<double>(watch.paintedAt - t0).count();
}

WindowScene* g_windowScene = nullptr;

WindowScene& windowScene() {
    if (!g_windowScene) g_windowScene = new WindowScene;
    return *g_windowScene;
}

void BM_WindowRotationRelease(benchmark::State& st) {
    WindowScene& s = windowScene();
    if (!s.ok())
        return st.SkipWithError("no program window with a picture and its rotation window");
    PaintWatch watch;
    double total = 0;
    for (auto _ : st) {
        st.PauseTiming();
        s.pressAndMove();
        st.ResumeTiming();
        const double wait = releaseAtWindow(s, watch);
        if (wait < 0) return st.SkipWithError("the canvas did not paint the turn");
        total += wait;
    }
    windowFigure("window") = total / double(st.iterations());
}
BENCHMARK(BM_WindowRotationRelease)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// What the release asks of the document, called alone in the same program on the same
// picture: the preview of the angle and the turn of the layer for it.
void BM_WindowRotationReleaseWork(benchmark::State& st) {
    WindowScene& s = windowScene();
    if (!s.ok())
        return st.SkipWithError("no program window with a picture and its rotation window");
    windowFigure("windowWork") = timeEach(
        st, [&] { s.pressAndMove(); },
        [&] {
            s.doc->PreviewRotation(kTurn);
            s.doc->ApplyFreeRotate(false);
            s.waitForWork();
        });
    // The drag this leaves open ends with the next press.
    QTest::mouseRelease(s.window, Qt::LeftButton, Qt::NoModifier, s.releaseAt);
    s.waitForWork();
    s.settle();
}
BENCHMARK(BM_WindowRotationReleaseWork)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The two above taken in turn, so that a change of the machine's load meets both alike.
void BM_WindowRotationReleaseInTurn(benchmark::State& st) {
    WindowScene& s = windowScene();
    if (!s.ok())
        return st.SkipWithError("no program window with a picture and its rotation window");
    PaintWatch watch;
    std::vector<double> window, work;
    for (auto _ : st) {
        s.pressAndMove();
        const auto t0 = std::chrono::steady_clock::now();
        s.doc->PreviewRotation(kTurn);
        s.doc->ApplyFreeRotate(false);
        s.waitForWork();
        work.push_back(seconds(t0));
        // The release that ends this drag turns the layer again: the next drag starts after.
        QTest::mouseRelease(s.window, Qt::LeftButton, Qt::NoModifier, s.releaseAt);
        s.waitForWork();
        s.settle();
        s.pressAndMove();
        const double wait = releaseAtWindow(s, watch);
        if (wait < 0) return st.SkipWithError("the canvas did not paint the turn");
        window.push_back(wait);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    windowFigure("turnWindow") = median(window);
    windowFigure("turnWork") = median(work);
    st.counters["window_ms"] = 1000 * median(window);
    st.counters["work_ms"] = 1000 * median(work);
}
BENCHMARK(BM_WindowRotationReleaseInTurn)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// ImageMagick's 4 % of the colour distance is about 30 of our sum of three differences.
constexpr int kTolerance = 30;

// The grey sample with noise around it, so that about half of the pixels are near it.
void paintGreyNoise(LayerRecord& r) {
    for (int y = 0; y < r.height; ++y) {
        uint8_t* row = r.colourRows.get() + int64_t(y) * r.rowBytes;
        for (int x = 0; x < r.width; ++x) {
            const uint32_t h = HashNoise(uint32_t(x), uint32_t(y));
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = uint8_t(128 - 20 + ((h >> (8 * c)) % 41));
        }
    }
}

bool writePeerPicture(const LayerRecord& r, const std::string& path) {
    std::vector<uint8_t> ppm;
    std::string header("P6\n");
    header.append(std::to_string(r.width))
        .append(" ")
        .append(std::to_string(r.height))
        .append("\n255\n");
    ppm.assign(header.begin(), header.end());
    ppm.reserve(ppm.size() + size_t(r.width) * size_t(r.height) * 3);
    // The layer's rows are stored bottom-up in blue, green, red.
    for (int y = r.height - 1; y >= 0; --y) {
        const uint8_t* row = r.colourRows.get() + int64_t(y) * r.rowBytes;
        for (int x = 0; x < r.width; ++x) {
            ppm.push_back(row[x * 3 + 2]);
            ppm.push_back(row[x * 3 + 1]);
            ppm.push_back(row[x * 3]);
        }
    }
    return WriteBenchFile(path, ppm);
}

void BM_ColourRangeRelease(benchmark::State& st) {
    BenchDocument d(kWidth, kHeight);
    if (!d.ok) {
        st.SkipWithError("no document");
        return;
    }
    paintGreyNoise(DocumentFixture::State(d.doc).layers[d.doc.CurLayer()]);
    d.doc.CommitLayer(d.doc.CurLayer());
    if (!g_ppm.empty()) writePeerPicture(d.doc.State().layers[d.doc.CurLayer()], g_ppm);
    d.frame.dialogs.colourRangeTolerance = kTolerance;
    d.frame.dialogs.colourRangeMode = 0;
    d.doc.OnSelectColorRange();
    d.frame.m_crRangeSample = MakeColorRef(128, 128, 128);
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        d.doc.SelectColorRange(Point{-1, -1});
        total += seconds(t0);
    }
    g_range = total / double(st.iterations());
}
BENCHMARK(BM_ColourRangeRelease)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PeerConvertOpaque(benchmark::State& st) {
    if (!RunQuietly("command -v convert")) {
        st.SkipWithError("convert is not installed (Debian package imagemagick)");
        return;
    }
    if (g_ppm.empty() || !std::filesystem::exists(g_ppm)) {
        st.SkipWithError("no picture for the peer");
        return;
    }
    const std::string command =
        "convert -limit thread 1 " + g_ppm + " -fuzz 4% -fill black -opaque \"#808080\" null:";
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!RunQuietly(command)) {
            st.SkipWithError("convert failed");
            return;
        }
        total += seconds(t0);
    }
    g_rangePeer = total / double(st.iterations());
}
BENCHMARK(BM_PeerConvertOpaque)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The history's files and the peer's picture go to private folders that go with the run.
    BenchFolder home, peer;
    if (home.Make("bench_tool_windows")) setenv("BRISCA_HOME", home.dir.c_str(), 1);
    if (peer.Make("bench_tool_windows_peer")) g_ppm = (peer.dir / "in.ppm").string();
    return RunQtBenchmarks(argc, argv, [&] {
        if (g_needle > 0 && g_needlePeer > 0)
            std::printf(
                "rotation needle, %d moves: %.3f s, two layer memcpy a move %.3f s, ratio %.2f "
                "(target at most 1.5)\n",
                kMoves, g_needle, g_needlePeer, g_needle / g_needlePeer);
        if (g_range > 0 && g_rangePeer > 0)
            std::printf(
                "colour-range release %dx%d: ours %.3f s, convert -opaque %.3f s, ratio %.2f "
                "(target at most 1)\n",
                kWidth, kHeight, g_range, g_rangePeer, g_range / g_rangePeer);
        auto figure = [](const char* key) {
            const auto it = g_window.find(key);
            return it == g_window.end() ? 0.0 : it->second;
        };
        const double copy = figure("copy"), turn = figure("turn"), step = figure("step");
        if (figure("window") > 0 && figure("windowWork") > 0)
            std::printf("rotation release at the window: %.3f s to the canvas's repaint, its work "
                        "alone %.3f s, ratio %.2f (target at most 1.5; the release under 0.3 s)\n",
                        figure("window"), figure("windowWork"),
                        figure("window") / figure("windowWork"));
        if (figure("turnWindow") > 0 && figure("turnWork") > 0)
            std::printf("the same taken in turn, medians: window %.3f s, work %.3f s, ratio %.2f\n",
                        figure("turnWindow"), figure("turnWork"),
                        figure("turnWindow") / figure("turnWork"));
        delete g_windowScene;
        g_windowScene = nullptr;
        for (const char* key : {"release", "cancel"})
            if (figure(key) > 0 && copy > 0)
                std::printf(
                    "rotation %s: %.3f s, one layer memcpy %.3f s, ratio %.2f (target at most "
                    "1.5)\n",
                    key, figure(key), copy, figure(key) / copy);
        if (figure("ok") > 0 && turn > 0)
            std::printf("rotation OK: %.3f s, the exact turn %.3f s plus its history step %.3f s, "
                        "ratio %.2f (target at most 1.5); the rotate command's turn by 30 degrees "
                        "%.3f s\n",
                        figure("ok"), turn, step, figure("ok") / (turn + step), figure("rotate30"));
    });
}
