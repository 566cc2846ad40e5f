// The paint bucket and the magic wand over one large noisy area of a 4000 x 3000 layer, a
// serpentine walled in black, against `vips draw_flood` filling the same area on a .v file
// with one thread. vips is timed as a command, so its figure includes starting the process
// and reading the file; a flood of one enclosed pixel measures that part on its own.

#include "image/ImageState.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Times flood fills over one picture and compares them as ratios. picture() paints the layer on
// first use, and vipsFile() writes those same pixels out for the external program, so both sides
// fill the same shape. The timing cases leave their mean seconds in file-level variables, where 0
// means not measured. main has to run the benchmarks before it reads those variables.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// Column 2101 lies between the bars at 2000 and 2200, so the flood starts in an open corridor and
// has to wind away from it in both directions.
constexpr int kSeedX = 2101;
constexpr int kSeedY = 1500;
// Two noisy pixels differ by at most 10 on a channel, while black is at least 115 away, so 40 sits
// between the two.
constexpr int kTolerance = 40;

// The walls: a frame 100 pixels in, bars every 200 columns reaching alternately from the
// bottom and the top wall, and a one-pixel cell at (1, 1) for the start-up measurement.
bool isWall(int x, int y) {
    // The 3 x 3 corner block is wall except for its middle, which cuts (1, 1) off from the rest.
    if (x <= 2 && y <= 2) return !(x == 1 && y == 1);
    const bool frame = x >= 100 && x < kWidth - 100 && y >= 100 && y < kHeight - 100;
    if (!frame) return false;
    if (x < 103 || x >= kWidth - 103 || y < 103 || y >= kHeight - 103) return true;
    if (x % 200 < 3 && x > 200 && x < kWidth - 200) {
        // Each bar leaves a gap at one end. For x = 401, 401 / 200 = 2 is even, so it is wall up
        // to y = 2599 and open from 2600 to the frame at 2897. The bar at 600 is open below 400
        // instead, so a flood must go round alternate ends.
        const bool fromBottom = (x / 200) % 2 == 0;
        return fromBottom ? y < kHeight - 400 : y >= 400;
    }
    return false;
}

// Grey 120 with up to 5 either way on each channel, so no two neighbours need agree.
void noisyColour(int x, int y, uint8_t* bgr) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    for (int c = 0; c < 3; ++c) {
        h = h * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so the upper half is used: 25 there
        // gives 25 % 11 = 3 and a channel of 118.
        bgr[c] = static_cast<uint8_t>(115 + (h >> 16) % 11);
    }
}

ImageState& picture() {
    // Built once and never deleted, so references to it stay valid until the process ends.
    static ImageState* state = [] {
        auto* s = new ImageState;
        LayerStack::InitArgs a;
        a.slot = 0;
        a.width = kWidth;
        a.height = kHeight;
        a.alphaFill = 255;
        if (!LayerStack(*s, 0).InitLayer(a)) std::abort();
        LayerRecord& r = s->layers[0];
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = r.colourRows.get() + size_t(y) * r.rowBytes + size_t(x) * 3;
                if (isWall(x, y)) p[0] = p[1] = p[2] = 0;
                else noisyColour(x, y, p);
            }
        return s;
    }();
    return *state;
}

double g_bucketSeconds = 0;
double g_wandSeconds = 0;
double g_vipsSeconds = 0;
double g_vipsStartSeconds = 0;
int64_t g_filled = 0;

void BM_FloodFill(benchmark::State& st) {
    ImageState& s = picture();
    ZuGrim engine(kFormatBmp);
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!engine.FloodFill(kSeedX, kSeedY, MakeColorRef(0, 200, 0), s, 0, kTolerance, 0)) {
            st.SkipWithError("the fill ran out of memory");
            // Leaving here skips the assignment below, so after a first run that fails
            // g_bucketSeconds is still 0 and main prints no bucket line.
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(s.workColour.get());
    }
    g_bucketSeconds = total / double(st.iterations());
}
BENCHMARK(BM_FloodFill)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_MagicWand(benchmark::State& st) {
    ImageState& s = picture();
    ZuGrim engine(kFormatBmp);
    double total = 0;
    for (auto _ : st) {
        // The mask is cleared before t0, so g_wandSeconds leaves that out, while the time the
        // benchmark library itself reports includes it.
        std::memset(s.selectionMask.get(), 0, size_t(s.maskBytes));
        const auto t0 = std::chrono::steady_clock::now();
        const bool done = engine.MagicWand(kSeedX, kSeedY, s, 0, s.selectionMask.get(), kTolerance);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!done) {
            st.SkipWithError(engine.GetLastError());
            break;
        }
    }
    g_wandSeconds = total / double(st.iterations());
    g_filled = 0;
    // The sum is an area in pixels as long as a selected pixel is stored as 1.
    for (int64_t i = 0; i < s.maskBytes; ++i) g_filled += s.selectionMask[i];
    st.counters["pixels"] = double(g_filled);
}
BENCHMARK(BM_MagicWand)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

struct VipsFile {
    BenchFolder folder;
    std::string path;
    // Turns true only after the last conversion has succeeded; the early returns leave it false,
    // and path must not be used then.
    bool ok = false;
};

// The layer's rows top row first in RGB order, as vips reads raw pixels.
VipsFile& vipsFile() {
    static VipsFile file = [] {
        VipsFile f;
        if (!RunQuietly("command -v vips")) return f;
        if (!f.folder.Make("bench_fill")) return f;
        const LayerRecord& r = picture().layers[0];
        std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y) {
            // Layer rows are stored bottom first, so output row 0 comes from stored row 2999.
            // Coordinates handed to vips must be turned over in the same way.
            const uint8_t* row = r.colourRows.get() + size_t(kHeight - 1 - y) * r.rowBytes;
            uint8_t* out = &rgb[size_t(y) * kWidth * 3];
            for (int x = 0; x < kWidth; ++x) {
                out[x * 3] = row[x * 3 + 2];
                out[x * 3 + 1] = row[x * 3 + 1];
                out[x * 3 + 2] = row[x * 3];
            }
        }
        const std::string raw = (f.folder.dir / "in.raw").string();
        const std::string tmp = (f.folder.dir / "t.v").string();
        f.path = (f.folder.dir / "in.v").string();
        // The chain stops at the first step that fails. Raw bytes carry no header, so rawload is
        // told the width, height and 3 bands; the copy then tags the pixels as sRGB.
        if (!WriteBenchFile(raw, rgb) ||
            !RunQuietly("vips rawload '" + raw + "' '" + tmp + "' " + std::to_string(kWidth) + " " +
                        std::to_string(kHeight) + " 3") ||
            !RunQuietly("vips copy '" + tmp + "' '" + f.path + "' --interpretation srgb"))
            return f;
        std::filesystem::remove(raw);
        std::filesystem::remove(tmp);
        f.ok = true;
        return f;
    }();
    return file;
}

// Floods from (x, y) top-down until the black walls; the mean seconds of a run.
double timeVips(benchmark::State& st, int x, int y) {
    VipsFile& f = vipsFile();
    if (!f.ok) {
        st.SkipWithError("vips is not installed (Debian package libvips-tools)");
        // Zero marks a missing measurement, which main tests for before it divides.
        return 0;
    }
    // The ink is the black of the walls because draw_flood, by default, spreads until it meets
    // pixels equal to its ink. The quotes keep the three numbers together as one argument.
    const std::string command = "VIPS_CONCURRENCY=1 vips draw_flood '" + f.path + "' '0 0 0' " +
                                std::to_string(x) + " " + std::to_string(y);
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!RunQuietly(command)) {
            st.SkipWithError("vips draw_flood failed");
            return 0;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    return total / double(st.iterations());
}

void BM_VipsDrawFlood(benchmark::State& st) {
    // Stored row 1500 is row 3000 - 1 - 1500 = 1499 counted from the top.
    g_vipsSeconds = timeVips(st, kSeedX, kHeight - 1 - kSeedY);
}
BENCHMARK(BM_VipsDrawFlood)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_VipsDrawFloodOnePixel(benchmark::State& st) {
    // The stored cell (1, 1) is (1, 2998) counted from the top.
    g_vipsStartSeconds = timeVips(st, 1, kHeight - 2);
}
BENCHMARK(BM_VipsDrawFloodOnePixel)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_vipsSeconds > 0) {
        // With 0.5 s in all and 0.1 s of start-up, net is 0.4 s, and a bucket of 0.6 s prints
        // ratios of 1.20 and 1.50. If the one-pixel case did not run, net is the whole vips time.
        // If timing noise makes it zero or less, the second ratio prints as 0.00 instead of
        // dividing.
        const double net = g_vipsSeconds - g_vipsStartSeconds;
        std::printf("area %lld pixels; vips draw_flood %.3f s (%.3f s past its start-up and read)\n",
                    static_cast<long long>(g_filled), g_vipsSeconds, net);
        if (g_bucketSeconds > 0)
            std::printf("bucket: %.3f s, ratio %.2f to vips (%.2f to its fill alone; target at most 1.5)\n",
                        g_bucketSeconds, g_bucketSeconds / g_vipsSeconds,
                        net > 0 ? g_bucketSeconds / net : 0.0);
        if (g_wandSeconds > 0)
            std::printf("wand: %.3f s, ratio %.2f to vips (%.2f to its fill alone; target at most 1.5)\n",
                        g_wandSeconds, g_wandSeconds / g_vipsSeconds,
                        net > 0 ? g_wandSeconds / net : 0.0);
    }
    return 0;
}
