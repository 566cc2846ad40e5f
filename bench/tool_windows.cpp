// What the tool windows make the document do on a 6000 x 4000 layer, each beside its peer
// in the same run:
// - the free-rotation window's needle: 100 moves, each a preview (the preview base and the
//   committed layer back, then the rotated frame), beside two memcpy of the layer per move,
//   the least a preview that starts from a clean layer copies;
// - a release of the colour-range panel's slider (the layer back from the preview base, the
//   selection reset, the scan of every pixel against the sample) beside ImageMagick
//   replacing every pixel near one colour in a picture of the same size, run as a command.

#include "bench/BenchSupport.h"
#include "bench/DocumentBench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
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

void BM_PeerMemcpyNeedleMoves(benchmark::State& st) {
    const LayerRecord& r = document().doc.m_state.layers[document().doc.m_nCurLayer];
    const size_t colour = size_t(r.colourBytes), plane = size_t(r.alphaBytes);
    std::vector<uint8_t> a(colour, 1), b(colour, 2), c(plane, 3), e(plane, 4);
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kMoves; ++i) {
            std::memcpy(a.data(), b.data(), colour);
            std::memcpy(c.data(), e.data(), plane);
            std::memcpy(b.data(), a.data(), colour);
            std::memcpy(e.data(), c.data(), plane);
            benchmark::DoNotOptimize(a.data());
            benchmark::DoNotOptimize(c.data());
        }
        total += seconds(t0);
    }
    g_needlePeer = total / double(st.iterations());
}
BENCHMARK(BM_PeerMemcpyNeedleMoves)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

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
    header.append(std::to_string(r.width)).append(" ").append(std::to_string(r.height)).append("\n255\n");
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
    paintGreyNoise(d.doc.m_state.layers[d.doc.m_nCurLayer]);
    d.doc.CommitLayer(d.doc.m_nCurLayer);
    if (!g_ppm.empty()) writePeerPicture(d.doc.m_state.layers[d.doc.m_nCurLayer], g_ppm);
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_needle > 0 && g_needlePeer > 0)
        std::printf("rotation needle, %d moves: %.3f s, two layer memcpy a move %.3f s, ratio %.2f "
                    "(target at most 1.5)\n",
                    kMoves, g_needle, g_needlePeer, g_needle / g_needlePeer);
    if (g_range > 0 && g_rangePeer > 0)
        std::printf("colour-range release %dx%d: ours %.3f s, convert -opaque %.3f s, ratio %.2f "
                    "(target at most 1)\n",
                    kWidth, kHeight, g_range, g_rangePeer, g_range / g_rangePeer);
    return 0;
}
