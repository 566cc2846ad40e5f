// The canvas view's paint: a 1920 x 1080 viewport over a 2000 x 2000 canvas of 1, 5 and 20
// layers (a few with shadow settings) at zoom 0.5, 1 and 2; the ants repaint of an
// unchanged picture; 100 brush moves over a 4000 x 3000 layer, each with its repaint. Side
// by side: `vips composite` (over, one thread) of the same layers, against our paint of the
// whole canvas.

#include "DocumentFakes.h"

#include "bench/QtBench.h"
#include "document/CanvasTools.h"
#include "platform/Files.h"
#include "platform/Surface.h"
#include "shell/qt/VemoView.h"
#include "res/CommandIds.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Times repaints of a document view into an off-screen surface and sets them beside the vips
// command working on the same layer pixels. A Scene joins a fake frame, a document, its view and a
// surface; scene() keeps one in g_scene and hands it to later runs while the layer count and sizes
// match, so state set by one run can reach the next. The paint runs check ok, set the zoom and
// time paint() through millisecondsOf. Means needed for the summary stay in globals, which the
// callback in main prints after dropping the scene.
constexpr int kCanvas = 2000;

bool RunQuietly(const std::string& command) {
    // system() gives -1 when no child could be made; a command the shell can't find exits with
    // 127, so it also counts as a failure.
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FileStream f = OpenFile(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f.Get()) == bytes.size();
    // Close comes first in the condition so that the file is closed after a short write too; its
    // result counts because buffered bytes may reach the disk only then.
    return f.Close() && ok;
}

// Made by main and living until it returns, so that Qt shuts down before the statics.
QApplication* g_app = nullptr;

// Colour rows advance by rowBytes, which may include padding, while alpha rows are exactly width
// bytes apart.
void fillLayer(LayerRecord& r, int index, bool opaque) {
    for (int row = 0; row < r.height; ++row) {
        uint8_t* c = r.colourRows.get() + int64_t(row) * r.rowBytes;
        uint8_t* a = r.alphaPlane.get() + int64_t(row) * r.width;
        for (int x = 0; x < r.width; ++x, c += 3) {
            c[0] = uint8_t(x * 7 + index * 31);
            c[1] = uint8_t(row * 5 + index * 17);
            c[2] = uint8_t((x + row) * 3 + index * 11);
            // Odd layers fade across x and even ones down the rows, with clear pixels on every
            // 97th diagonal. At index 1, row 0, x 1000 the sum 1001 leaves 31 after division by
            // 97, so alpha is 1000 * 255 / 2000 = 127.
            a[x] = opaque ? 255 : uint8_t(((x + row + index) % 97 == 0) ? 0 : (index & 1 ? x : row) * 255 / kCanvas);
        }
    }
}

// One document of layers layers with its view; the previous one is dropped first.
struct Scene {
    Scene(int layers, int width, int height, int viewWidth, int viewHeight)
        : doc(frame.DocumentRoles()) {
        frame.m_strChildTitle = u"bench";
        frame.m_nTranspPattern = 3;
        ok = doc.CreateBlankImage(width, height, 24, 0);
        // The blank image already holds the first layer, so the loop adds layers - 1 more and
        // stops at the first failure.
        for (int i = 1; ok && i < layers; ++i) ok = doc.AddLayer(doc.CurLayer());
        int index = 0;
        for (int l = doc.HeadLayer(); ok && l != kNoLayer; l = doc.State().layers[l].NextLayer(), ++index) {
            LayerRecord& r = DocumentFixture::State(doc).layers[l];
            fillLayer(r, index, index == 0);
            // Five layers give one shadow, at index 3; twenty give five, at 3, 7, 11, 15 and 19; a
            // single layer has none.
            if (index % 4 == 3) r.shadowSize = 5;
        }
        view = std::make_unique<CVemoView>(frame, doc, &tools, CVemoView::Hooks{});
        // Without a frame or scroll bars the viewport gets the widget's full size, and so matches
        // the surface created below.
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(viewWidth, viewHeight);
        frame.activeView = view.get();
        view->OnUpdate(DocumentView::kHintCanvasChanged);
        surface = Surface(viewWidth, viewHeight);
    }
    // The view was built on the frame, the document and the address of tools, so it goes while
    // they still exist, and the frame lets go of its pointer before that.
    ~Scene() {
        frame.activeView = nullptr;
        view.reset();
    }
    // The zoom is set before the update, so that the view handles the hint with the new value
    // already in the document.
    void setZoom(double zoom) {
        doc.SetZoom(zoom);
        doc.UpdateAllViews(DocumentView::kHintCanvasChanged);
    }
    // What paintEvent does, less showing the image.
    void paint() {
        // This fill is part of each timed paint.
        surface.FillRect(Rect{0, 0, surface.Width(), surface.Height()}, 0xFFFFFFFFu);
        view->PaintInto(surface, QRect(0, 0, surface.Width(), surface.Height()));
    }

    // Declared before doc, whose initializer calls frame.DocumentRoles(); members are built in
    // this order and destroyed in reverse.
    FakeFrame frame;
    CVemoDoc doc;
    CanvasTools tools;
    std::unique_ptr<CVemoView> view;
    Surface surface;
    // Stays false unless the image and all its layers were made. The constructor builds the view
    // either way, so callers test this before they paint.
    bool ok = false;
};

std::unique_ptr<Scene> g_scene;
Scene& scene(int layers, int width, int height, int viewWidth, int viewHeight) {
    // Canvas height is not compared: width alone tells 2000 x 2000 from 4000 x 3000. A new canvas
    // size that shares a width with one of these needs height in the key.
    if (!g_scene || g_scene->doc.GetLayerCount() != layers || g_scene->doc.State().canvasWidth != width ||
        g_scene->surface.Width() != viewWidth || g_scene->surface.Height() != viewHeight) {
        // Dropping the old scene first keeps two sets of layers from being in memory at once.
        g_scene.reset();
        g_scene = std::make_unique<Scene>(layers, width, height, viewWidth, viewHeight);
    }
    return *g_scene;
}

std::map<int, double> g_fullPaintMs;   // by layer count, whole canvas at zoom 1
std::map<int, double> g_vipsMs;
double g_viewportPaintMs = 0, g_antsMs = 0;

// Returns the mean per iteration on its own clock, because the summary needs the figure inside the
// program; the cost of the loop itself is left out.
double millisecondsOf(benchmark::State& st, const std::function<void()>& body) {
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    return total / double(st.iterations());
}

// Arguments: layers, zoom in percent.
void BM_Paint1920x1080(benchmark::State& st) {
    Scene& s = scene(int(st.range(0)), kCanvas, kCanvas, 1920, 1080);
    if (!s.ok) return st.SkipWithError("no memory for the layers");
    s.setZoom(st.range(1) / 100.0);
    const double ms = millisecondsOf(st, [&] {
        // Asked for before each paint, unlike in BM_AntsRepaint, which does so once ahead of its
        // timing.
        s.doc.SetRedraw(true);
        s.paint();
        benchmark::DoNotOptimize(s.surface.Bytes());
    });
    // Five layers at 100 percent is the setup BM_AntsRepaint uses, so the two figures can be
    // divided.
    if (st.range(0) == 5 && st.range(1) == 100) g_viewportPaintMs = ms;
}
BENCHMARK(BM_Paint1920x1080)
    ->ArgsProduct({{1, 5, 20}, {50, 100, 200}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The blink of an unchanged picture with a finished selection: the compositor's cache.
void BM_AntsRepaint(benchmark::State& st) {
    Scene& s = scene(5, kCanvas, kCanvas, 1920, 1080);
    if (!s.ok) return st.SkipWithError("no memory for the layers");
    s.setZoom(1.0);
    s.doc.SetSelectionActive(true);
    s.doc.SetRedraw(true);
    // This untimed paint takes the redraw request, leaving the loop to measure the repaints that
    // follow it.
    s.paint();
    g_antsMs = millisecondsOf(st, [&] {
        s.view->OnTimer(DocumentView::kBlinkTimer);
        s.paint();
        benchmark::DoNotOptimize(s.surface.Bytes());
    });
    // The scene outlives this run, so the selection must not carry over to another.
    s.doc.SetSelectionActive(false);
}
BENCHMARK(BM_AntsRepaint)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The whole canvas in one paint, to set beside vips.
void BM_PaintWholeCanvas(benchmark::State& st) {
    // The viewport is as large as the canvas, so at zoom 1 one paint covers all of it.
    Scene& s = scene(int(st.range(0)), kCanvas, kCanvas, kCanvas, kCanvas);
    if (!s.ok) return st.SkipWithError("no memory for the layers");
    s.setZoom(1.0);
    g_fullPaintMs[int(st.range(0))] = millisecondsOf(st, [&] {
        s.doc.SetRedraw(true);
        s.paint();
        benchmark::DoNotOptimize(s.surface.Bytes());
    });
}
BENCHMARK(BM_PaintWholeCanvas)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 100 brush moves with the view's handler and a repaint after each, over a 4000 x 3000 layer
// (the dab itself is the document's and not part of this).
void BM_BrushDrag100(benchmark::State& st) {
    Scene& s = scene(1, 4000, 3000, 1920, 1080);
    if (!s.ok) return st.SkipWithError("no memory for the layer");
    s.setZoom(1.0);
    s.frame.m_nCurTool = Cmd::kBrush;
    millisecondsOf(st, [&] {
        for (int i = 0; i < 100; ++i) {
            // The last move, i = 99, lands on (695, 597), still inside the viewport. One iteration
            // is all 100 moves with their paints.
            s.view->OnMouseMove(Qt::LeftButton, Qt::NoModifier, QPoint(200 + i * 5, 300 + i * 3));
            s.paint();
        }
        benchmark::DoNotOptimize(s.surface.Bytes());
    });
}
BENCHMARK(BM_BrushDrag100)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// vips composite of the same layers, written once as .v files.
void BM_VipsComposite(benchmark::State& st) {
    const int layers = int(st.range(0));
    if (!RunQuietly("command -v vips")) return st.SkipWithError("vips is not installed (libvips-tools)");
    // Frees the shared scene before a second set of layers is made. The local one is never
    // painted, so a 16 x 16 view is enough.
    g_scene.reset();
    Scene s(layers, kCanvas, kCanvas, 16, 16);
    if (!s.ok) return st.SkipWithError("no memory for the layers");
    char pattern[] = "/tmp/bench_view_paint_XXXXXX";
    if (!mkdtemp(pattern)) return st.SkipWithError("no temporary folder");
    const std::filesystem::path dir = pattern;
    std::string inputs, modes;
    std::vector<uint8_t> rgba(size_t(kCanvas) * kCanvas * 4);
    int index = 0;
    bool written = true;
    for (int l = s.doc.HeadLayer(); l != kNoLayer && written; l = s.doc.State().layers[l].NextLayer(), ++index) {
        const LayerRecord& r = s.doc.State().layers[l];
        for (int y = 0; y < kCanvas; ++y) {
            // Layer rows are stored bottom-up in blue, green, red order; the file wants the top
            // row first and red first. For y = 0 this reads row 1999, and alpha is flipped the
            // same way.
            const uint8_t* c = r.colourRows.get() + int64_t(kCanvas - 1 - y) * r.rowBytes;
            const uint8_t* a = r.alphaPlane.get() + int64_t(kCanvas - 1 - y) * kCanvas;
            uint8_t* d = &rgba[size_t(y) * kCanvas * 4];
            for (int x = 0; x < kCanvas; ++x, c += 3, d += 4) {
                d[0] = c[2];
                d[1] = c[1];
                d[2] = c[0];
                d[3] = a[x];
            }
        }
        const std::string n = std::to_string(index);
        const std::string raw = (dir / ("l" + n + ".raw")).string(), tmp = (dir / ("t" + n + ".v")).string(),
                          v = (dir / ("l" + n + ".v")).string();
        // The raw bytes carry no colour meaning, so the copy marks the four bands as sRGB with
        // alpha.
        written = writeBytes(raw, rgba) &&
                  RunQuietly("vips rawload '" + raw + "' '" + tmp + "' " + std::to_string(kCanvas) + " " +
                             std::to_string(kCanvas) + " 4") &&
                  RunQuietly("vips copy '" + tmp + "' '" + v + "' --interpretation srgb");
        std::filesystem::remove(raw);
        std::filesystem::remove(tmp);
        inputs += (index ? " " : "") + v;
        // One blend mode goes between each pair of images, 2 being "over" in vips: five layers
        // give "2 2 2 2".
        if (index) modes += std::string(index > 1 ? " " : "") + "2";
    }
    if (layers == 1) {
        // vips composites two images at least: the one layer over itself.
        inputs += " " + inputs;
        modes = "2";
    }
    // Both lists are quoted, since vips takes each array as one argument with spaces between
    // items. The time measured includes starting the process, reading the inputs and writing
    // out.v.
    const std::string command = "vips composite '" + inputs + "' '" + (dir / "out.v").string() + "' '" + modes +
                                "' --vips-concurrency=1";
    if (written) {
        g_vipsMs[layers] = millisecondsOf(st, [&] {
            if (!RunQuietly(command)) st.SkipWithError("vips composite failed");
        });
    } else {
        st.SkipWithError("could not write the vips files");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_VipsComposite)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv, [&] {
        // The view is a Qt widget, so it is destroyed here and not with the statics after main
        // returns.
        g_scene.reset();
        // A layer count gets a line only if both its paint and its vips run left a figure, so a
        // filtered run prints less.
        for (const auto& [layers, ours] : g_fullPaintMs)
            if (g_vipsMs.count(layers))
                std::printf("whole 2000 x 2000 canvas, %d layer(s): paint %.1f ms, vips composite %.1f ms, ratio %.2f "
                            "(target at most 1)\n",
                            layers, ours, g_vipsMs[layers], ours / g_vipsMs[layers]);
        // Zero means that the benchmark did not run; the test also keeps the division valid.
        if (g_viewportPaintMs > 0 && g_antsMs > 0)
            std::printf("ants repaint %.1f ms against a full paint of %.1f ms: %.2f (target under 0.2)\n", g_antsMs,
                        g_viewportPaintMs, g_antsMs / g_viewportPaintMs);
        std::fflush(stdout);
    }, &g_app);
}
