// The gradient tool's vertical gradient over a 6000 x 4000 layer (the whole command: the
// bracket, the commit and the history step) beside GraphicsMagick making a red-to-black
// gradient of the same size, timed as a command in the same run.

#include "bench/BenchSupport.h"
#include "bench/DocumentBench.h"
#include "res/CommandIds.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

double g_ours = 0, g_whole = 0, g_peer = 0;

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// withHistory: the whole command, whose history step writes the layer's files.
double timeGradient(benchmark::State& st, bool withHistory) {
    BenchDocument d(kWidth, kHeight);
    if (!d.ok) {
        st.SkipWithError("no document");
        return 0;
    }
    d.frame.m_nCurTool = Cmd::kGradient;
    d.frame.m_crForeground = MakeColorRef(255, 0, 0);
    DocumentFixture::GradientStart(d.doc) = Point{kWidth / 2, kHeight - 10};
    DocumentFixture::GradientEnd(d.doc) = Point{kWidth / 2, 10};
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        if (withHistory) {
            d.doc.ApplyGradient();
        } else {
            d.doc.PaintGradient();
            d.doc.CommitLayer(d.doc.CurLayer());
        }
        total += seconds(t0);
    }
    return total / double(st.iterations());
}

// The bracket, the painting and the commit.
void BM_VerticalGradient(benchmark::State& st) { g_ours = timeGradient(st, false); }
BENCHMARK(BM_VerticalGradient)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_VerticalGradientCommand(benchmark::State& st) { g_whole = timeGradient(st, true); }
BENCHMARK(BM_VerticalGradientCommand)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PeerGmGradient(benchmark::State& st) {
    if (!RunQuietly("command -v gm")) {
        st.SkipWithError("gm is not installed (Debian package graphicsmagick)");
        return;
    }
    const std::string command = "gm convert -limit threads 1 -size " + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) + " gradient:red-black ppm:/dev/null";
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!RunQuietly(command)) {
            st.SkipWithError("gm convert failed");
            return;
        }
        total += seconds(t0);
    }
    g_peer = total / double(st.iterations());
}
BENCHMARK(BM_PeerGmGradient)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The history's files go to a private folder that goes with the run.
    BenchFolder home;
    if (home.Make("bench_gradient")) setenv("BRISCA_HOME", home.dir.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_ours > 0 && g_peer > 0)
        std::printf("vertical gradient %dx%d: ours %.3f s, gm %.3f s, ratio %.2f (target at most 2); "
                    "with the history step %.3f s\n",
                    kWidth, kHeight, g_ours, g_peer, g_ours / g_peer, g_whole);
    return 0;
}
