// The free-rotation window's needle on a 6000 x 4000 layer: 100 moves, each a preview
// (the preview base and the committed layer back, then the rotated frame), beside two
// memcpy of the layer per move, the least a preview that starts from a clean layer copies.

#include "bench/BenchSupport.h"
#include "bench/DocumentBench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// One pass: each move grows and commits the layer to hold the turned frame, seconds a move.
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

} // namespace

int main(int argc, char** argv) {
    // The history's files go to a private folder that goes with the run.
    BenchFolder home;
    if (home.Make("bench_tool_windows")) setenv("BRISCA_HOME", home.dir.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_needle > 0 && g_needlePeer > 0)
        std::printf("rotation needle, %d moves: %.3f s, two layer memcpy a move %.3f s, ratio %.2f "
                    "(target at most 1.5)\n",
                    kMoves, g_needle, g_needlePeer, g_needle / g_needlePeer);
    return 0;
}
