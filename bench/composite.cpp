// Ten 4000 x 3000 layers (normal, multiply and screen, with alpha ramps) composited into
// the flat canvas, against `vips composite` of the same stack on .v files with one thread.

#include "image/ImageState.h"
#include "image/LayerOrder.h"
#include "image/ZuGrim.h"
#include "platform/Surface.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Builds one stack of synthetic layers in memory and measures how long two programs take to
// flatten it. The stack is made once and shared: the engine reads it directly, while the vips side
// first exports the same pixels to files and then runs a command on them. Both sides also keep
// their own clock and leave a mean in a global, from which main prints the ratio after the
// benchmarks have run. A third benchmark draws the stack at half size and has no part in that
// ratio.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kLayers = 10;

// Layer 0 is the opaque head; the others cycle through normal, multiply and screen.
int modeOf(int layer) {
    if (layer == 0) return 0;
    const int cycle[3] = {0, 2, 3};
    // Layer 1 gives 0, layer 2 gives 2, layer 3 gives 3 and layer 4 starts again at 0; layer 9,
    // the last, gives 3.
    return cycle[(layer - 1) % 3];
}

// The command line takes VipsBlendMode numbers: over 2, multiply 14, screen 15.
const char* vipsModeOf(int layer) {
    switch (modeOf(layer)) {
    case 2: return "14";
    case 3: return "15";
    default: return "2";
    }
}

uint8_t alphaOf(int layer, int x, int y) {
    if (layer == 0) return 255;
    // Ramps across and down, a different direction for each layer, with a few holes.
    const int ramp = (layer & 1) ? x * 255 / (kWidth - 1) : y * 255 / (kHeight - 1);
    return static_cast<uint8_t>(((x + y + layer) % 97 == 0) ? 0 : ramp);
}

void colourOf(int layer, int x, int y, uint8_t* bgr) {
    // The cast keeps the low eight bits, so the colours run as repeating sawtooths: x = 100 on
    // layer 2 gives 700 + 62 = 762, stored as 250. The byte order is blue, green, red.
    bgr[0] = static_cast<uint8_t>(x * 7 + layer * 31);
    bgr[1] = static_cast<uint8_t>(y * 5 + layer * 17);
    bgr[2] = static_cast<uint8_t>((x + y) * 3 + layer * 11);
}

ImageState& stack() {
    // Made on the first call and never deleted, so references to the layers stay valid until the
    // program ends.
    static ImageState* state = [] {
        auto* s = new ImageState;
        s->canvasWidth = kWidth;
        s->canvasHeight = kHeight;
        s->bitsPerPixel = 24;
        for (int i = 0; i < kLayers; ++i) {
            LayerRecord& r = s->layers[i];
            r.inUse = r.visible = 1;
            r.blendMode = static_cast<uint8_t>(modeOf(i));
            r.width = kWidth;
            r.height = kHeight;
            r.rowBytes = ZuGrim::CalcRowBytes(24, kWidth);
            r.colourBytes = r.rowBytes * kHeight;
            // One byte per pixel, 12,000,000 for each layer; the effect plane below has the same
            // size.
            r.alphaBytes = kWidth * kHeight;
            r.colourRows = std::make_unique<uint8_t[]>(r.colourBytes);
            r.alphaPlane = std::make_unique<uint8_t[]>(r.alphaBytes);
            // make_unique clears the array, so the effect plane is all zero.
            r.effectPlane = std::make_unique<uint8_t[]>(r.alphaBytes);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    colourOf(i, x, y, r.colourRows.get() + size_t(y) * r.rowBytes + x * 3);
                    r.alphaPlane[size_t(y) * kWidth + x] = alphaOf(i, x, y);
                }
            // Links each layer to its neighbours, with -1 for none: layer 0 gets -1 and 1, layer 9
            // gets 8 and -1.
            LayerOrder::SetLinks(r, {static_cast<int16_t>(i - 1),
                                     static_cast<int16_t>(i + 1 < kLayers ? i + 1 : -1)});
        }
        return s;
    }();
    return *state;
}

// These stay 0 when their benchmark is filtered out or stops early, and main then prints no ratio.
double g_ourSeconds = 0;
double g_vipsSeconds = 0;

void BM_RenderLayersToDib(benchmark::State& st) {
    ImageState& s = stack();
    ZuGrim engine(kFormatBmp);
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        auto flat = engine.RenderLayersToDib(s, 0, -1, 0);
        benchmark::DoNotOptimize(flat.get());
        // The clock is read before flat goes out of scope, so this total leaves out the release of
        // the result, which the library's own timing includes.
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    g_ourSeconds = total / double(st.iterations());
}
BENCHMARK(BM_RenderLayersToDib)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DrawLayersZoomHalf(benchmark::State& st) {
    ImageState& s = stack();
    ZuGrim engine(kFormatBmp);
    // Half the canvas size at a zoom of 0.5 takes in the whole canvas. The surface is made once
    // and drawn over in each pass.
    Surface view(kWidth / 2, kHeight / 2);
    ZuGrim::DrawLayersParams p;
    p.startLayer = p.headLayer = 0;
    p.view = Rect{0, 0, kWidth / 2, kHeight / 2};
    p.zoomX = p.zoomY = 0.5;
    for (auto _ : st) {
        engine.DrawLayers(s, view, p);
        benchmark::DoNotOptimize(view.Bytes());
    }
}
BENCHMARK(BM_DrawLayersZoomHalf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

struct VipsFiles {
    BenchFolder folder;
    std::string inputs, modes;
    // Set at the very end of the export, so any early return leaves it false.
    bool ok = false;
};

// The export is tried once, on the first call, and its outcome is kept; a failed attempt is not
// repeated.
VipsFiles& vipsFiles() {
    static VipsFiles files = [] {
        VipsFiles f;
        if (!RunQuietly("command -v vips >/dev/null 2>&1")) return f;
        if (!f.folder.Make("bench_composite")) return f;
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        for (int i = 0; i < kLayers; ++i) {
            const LayerRecord& r = stack().layers[i];
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const uint8_t* c = r.colourRows.get() + size_t(y) * r.rowBytes + x * 3;
                    uint8_t* d = &rgba[(size_t(y) * kWidth + x) * 4];
                    // Swaps blue-green-red to red-green-blue and adds the alpha as the fourth
                    // band. Rows keep their stored order, with no vertical flip.
                    d[0] = c[2];
                    d[1] = c[1];
                    d[2] = c[0];
                    d[3] = r.alphaPlane[size_t(y) * kWidth + x];
                }
            const std::string number = std::to_string(i);
            const std::string raw = (f.folder.dir / ("l" + number)).string() + ".raw";
            const std::string tmp = (f.folder.dir / ("t" + number)).string() + ".v";
            const std::string v = (f.folder.dir / ("l" + number)).string() + ".v";
            FileStream out = OpenFile(raw, "wb");
            if (!out) return f;
            const bool written = std::fwrite(rgba.data(), 1, rgba.size(), out.Get()) == rgba.size();
            // Close comes first in the test, so the file is closed even after a short write, and
            // its data is out of the stream's buffer before vips reads it.
            if (!out.Close() || !written) return f;
            // The raw file carries no header, so the size and the 4 bands go on the command line;
            // the second command marks the result as sRGB.
            if (!RunQuietly("vips rawload '" + raw + "' '" + tmp + "' " + std::to_string(kWidth) + " " +
                     std::to_string(kHeight) + " 4") ||
                !RunQuietly("vips copy '" + tmp + "' '" + v + "' --interpretation srgb"))
                return f;
            std::filesystem::remove(raw);
            std::filesystem::remove(tmp);
            f.inputs += (i ? " " : "") + v;
            // Blending joins pairs of neighbours, so ten images take nine modes and layer 0 adds
            // none: "2 14 15 2 14 15 2 14 15".
            if (i) f.modes += std::string(i > 1 ? " " : "") + vipsModeOf(i);
        }
        f.ok = true;
        return f;
    }();
    return files;
}

void BM_VipsComposite(benchmark::State& st) {
    VipsFiles& f = vipsFiles();
    if (!f.ok) {
        st.SkipWithError("vips is not installed (Debian package libvips-tools)");
        return;
    }
    const std::string out = (f.folder.dir / "out.v").string();
    // Each list goes to vips as one quoted argument with spaces between its items, so the folder's
    // path must not contain a space. The time measured includes process start and writing the
    // result file.
    const std::string command = "VIPS_CONCURRENCY=1 vips composite '" + f.inputs + "' '" + out + "' '" +
                                f.modes + "'";
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!RunQuietly(command)) {
            st.SkipWithError("vips composite failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    g_vipsSeconds = total / double(st.iterations());
}
BENCHMARK(BM_VipsComposite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// Written out instead of BENCHMARK_MAIN because the ratio can be printed only after the run has
// finished.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_ourSeconds > 0 && g_vipsSeconds > 0)
        std::printf("composite: %.3f s, vips: %.3f s, ratio %.2f (target at most 1.5)\n", g_ourSeconds,
                    g_vipsSeconds, g_ourSeconds / g_vipsSeconds);
    return 0;
}
