// The print preview's opening on a 6000 x 4000 picture of three layers: the flat picture
// written as the bitmap the dialog reads, the dialog reading it and scaling it into the
// printout's size, then a repaint of the preview alone. Beside it GraphicsMagick's two
// steps of the same work: a BMP written from the picture, then read and scaled.

#include "BenchSupport.h"
#include "DocumentBench.h"
#include "QtBench.h"
#include "dialogs/PrintPreviewDialog.h"
#include "image/ZuGrim.h"
#include "platform/qt/QtText.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Two benchmarks work on one shared scene, and each leaves its mean milliseconds in the file-level
// variables. The callback in main turns these into a ratio, so it needs both benchmarks to have
// finished in the same run. Both also write the flat picture to the same bitmap path, the first
// inside its timed span and the second before its loop, as input for the peer.
constexpr int kWidth = 6000, kHeight = 4000;

// These stay 0 until a benchmark reaches its end; a skip returns before the assignment.
double g_openMs = 0, g_repaintMs = 0, g_gmMs = 0;

struct Scene {
    Scene() : bench(kWidth, kHeight) {
        if (!bench.ok || !folder.Make("bench_print_preview")) return;
        CVemoDoc& doc = bench.doc;
        for (int i = 0; i < 2 && ok(); ++i)
            doc.OnLayerAdd();
        uint32_t seed = 7;
        // Follows the layer links from the head, not the array order. The seed grows by 101 for
        // each painted layer (108, 209, 310), so no two get the same seed.
        for (int l = doc.HeadLayer(); l != kNoLayer; l = doc.State().layers[size_t(l)].NextLayer()) {
            LayerRecord& r = DocumentFixture::State(doc).layers[size_t(l)];
            if (!r.colourRows) continue;
            PaintNoise(r, seed += 101);
            // Alpha cycles through 128 to 255: k = 127 gives 255 and k = 128 gives 128 again. No
            // pixel is fully transparent.
            for (int64_t k = 0; k < r.alphaBytes; ++k)
                r.alphaPlane[size_t(k)] = uint8_t(128 + (k & 127));
        }
        // At 600 dpi the picture measures 10 x 6.67 inches, which is 254 x 169 mm, the same
        // numbers as the peer's -scale argument.
        doc.Engine()->SetXDpi(600);
        doc.Engine()->SetYDpi(600);
        bitmap = (folder.dir / "ttemp.bmp").string();
        ppm = (folder.dir / "in.ppm").string();
    }
    bool ok() const { return bench.ok && !folder.dir.empty(); }
    BenchDocument bench;
    BenchFolder folder;
    std::string bitmap, ppm;
};

double elapsedMs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

Scene& scene() {
    // Built on the first call, which both benchmarks make before their loops, so painting the
    // layers is not timed.
    static Scene s;
    return s;
}

void BM_PrintPreviewOpen(benchmark::State& st) {
    Scene& s = scene();
    if (!s.ok()) return st.SkipWithError("no memory for the layers");
    double total = 0, repaint = 0;
    for (auto _ : st) {
        const auto start = std::chrono::steady_clock::now();
        if (!s.bench.doc.SaveToFile(ToU16String(QString::fromStdString(s.bitmap))))
            return st.SkipWithError("the bitmap was not written");
        // A new dialog in each pass makes every opening read the file again.
        CDlg_Print_Preview dialog(s.bench.frame, QApplication::font(),
                                  ToU16String(QString::fromStdString(s.bitmap)));
        dialog.OnInitDialog();
        dialog.Preview()->grab(); // the first paint scales
        total += elapsedMs(start);
        // A second clock keeps the repaint out of the opening's total. The time the library
        // reports covers the whole loop body, repaint included, so the ratio uses these sums
        // instead.
        const auto again = std::chrono::steady_clock::now();
        dialog.Preview()->grab();
        repaint += elapsedMs(again);
    }
    g_openMs = total / double(st.iterations());
    g_repaintMs = repaint / double(st.iterations());
    st.counters["repaint_ms"] = g_repaintMs;
}
BENCHMARK(BM_PrintPreviewOpen)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PeerGraphicsMagick(benchmark::State& st) {
    Scene& s = scene();
    if (!s.ok()) return st.SkipWithError("no memory for the layers");
    if (!RunQuietly("command -v gm"))
        return st.SkipWithError("gm is not installed (graphicsmagick)");
    // The same flat picture as the peer's input.
    if (!s.bench.doc.SaveToFile(ToU16String(QString::fromStdString(s.bitmap))) ||
        !QImage(QString::fromStdString(s.bitmap)).save(QString::fromStdString(s.ppm), "PPM"))
        return st.SkipWithError("the peer's input was not written");
    const std::string out = (s.folder.dir / "out.bmp").string();
    double total = 0;
    for (auto _ : st) {
        const auto start = std::chrono::steady_clock::now();
        // The output goes to null:, so the second step writes no picture. Starting two processes
        // is part of the measured time.
        if (!RunQuietly("gm convert '" + s.ppm + "' 'bmp:" + out + "'") ||
            !RunQuietly("gm convert '" + out + "' -scale 254x169 null:"))
            return st.SkipWithError("gm failed");
        total += elapsedMs(start);
    }
    g_gmMs = total / double(st.iterations());
}
BENCHMARK(BM_PeerGraphicsMagick)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv, [&] {
        // A benchmark that was filtered out or skipped leaves its 0 here, so nothing is printed
        // and nothing is divided by zero. As an example, 300 ms against 250 ms prints 1.20.
        if (g_openMs > 0 && g_gmMs > 0)
            std::printf("print preview opening %.0f ms, gm's BMP write and scale %.0f ms, ratio %.2f "
                        "(target at "
                        "most 1.5); repaint %.2f ms (target under 2)\n",
                        g_openMs, g_gmMs, g_openMs / g_gmMs, g_repaintMs);
    });
}
