// 100 drag steps of the free selection and a 100-segment brush stroke on a 6000 x 4000
// layer, each step a whole edit bracket as the canvas view makes it, beside memcpy of the
// bytes that each step copies between the layer, its committed copy and the work buffers.

#include "bench/BenchSupport.h"
#include "bench/DocumentBench.h"
#include "res/CommandIds.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kSteps = 100;

BenchDocument& document() {
    static BenchDocument* d = new BenchDocument(kWidth, kHeight);
    return *d;
}

// The drag's points: a loop round the middle of the canvas.
Point stepPoint(int i) {
    const double a = 2 * 3.14159265358979 * i / kSteps;
    return Point{int(kWidth / 2 + 1500 * std::cos(a)), int(kHeight / 2 + 1200 * std::sin(a))};
}

double g_free = 0, g_freePeer = 0, g_brush = 0, g_brushPeer = 0;

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_FreeSelectionDrag(benchmark::State& st) {
    BenchDocument& d = document();
    if (!d.ok) {
        st.SkipWithError("no document");
        return;
    }
    d.frame.m_nCurTool = Cmd::kFreeSelection;
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        Point last = stepPoint(0);
        for (int i = 1; i <= kSteps; ++i) {
            const Point p = stepPoint(i);
            d.doc.DrawFreeSelection(last, p);
            last = p;
        }
        total += seconds(t0);
    }
    g_free = total / double(st.iterations());
}
BENCHMARK(BM_FreeSelectionDrag)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_BrushStroke(benchmark::State& st) {
    BenchDocument& d = document();
    if (!d.ok) {
        st.SkipWithError("no document");
        return;
    }
    d.frame.m_nCurTool = Cmd::kBrush;
    d.frame.m_nBrushWidth = 5;
    d.frame.m_nBrushMode = 1;
    d.frame.m_crForeground = MakeColorRef(200, 30, 30);
    const int layer = d.doc.CurLayer();
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        Point last = stepPoint(0);
        for (int i = 1; i <= kSteps; ++i) {
            // The view's drag step: restore, one segment, commit.
            const Point p = stepPoint(i);
            d.doc.RestoreCommittedLayer(true, layer);
            d.doc.DrawStroke(0, last, p);
            d.doc.CommitLayer(layer);
            last = p;
        }
        total += seconds(t0);
    }
    g_brush = total / double(st.iterations());
}
BENCHMARK(BM_BrushStroke)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Copies n planes of colour rows and m alpha-sized planes per step, once each.
double peerCopies(benchmark::State& st, int colourCopies, int planeCopies) {
    const LayerRecord& r = document().doc.State().layers[document().doc.CurLayer()];
    const size_t colour = size_t(r.colourBytes), plane = size_t(r.alphaBytes);
    std::vector<uint8_t> a(colour, 1), b(colour, 2), c(plane, 3), e(plane, 4);
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i) {
            for (int k = 0; k < colourCopies; ++k) std::memcpy((k & 1 ? a : b).data(), (k & 1 ? b : a).data(), colour);
            for (int k = 0; k < planeCopies; ++k) std::memcpy((k & 1 ? c : e).data(), (k & 1 ? e : c).data(), plane);
            benchmark::DoNotOptimize(a.data());
            benchmark::DoNotOptimize(c.data());
        }
        total += seconds(t0);
    }
    return total / double(st.iterations());
}

// A free-selection step: the committed layer back (colour, alpha, effect) and into the
// work buffers (colour, alpha), then the bracket in and out (colour, alpha twice).
void BM_PeerMemcpyFreeSelectionStep(benchmark::State& st) { g_freePeer = peerCopies(st, 4, 5); }
BENCHMARK(BM_PeerMemcpyFreeSelectionStep)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A brush step: the same, and the commit of colour, alpha and effect.
void BM_PeerMemcpyBrushStep(benchmark::State& st) { g_brushPeer = peerCopies(st, 5, 7); }
BENCHMARK(BM_PeerMemcpyBrushStep)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The history's files go to a private folder that goes with the run.
    BenchFolder home;
    if (home.Make("bench_tool_drag")) setenv("BRISCA_HOME", home.dir.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_free > 0 && g_freePeer > 0)
        std::printf("free selection, %d steps: %.3f s, memcpy %.3f s, ratio %.2f (target at most 2)\n", kSteps,
                    g_free, g_freePeer, g_free / g_freePeer);
    if (g_brush > 0 && g_brushPeer > 0)
        std::printf("brush stroke, %d segments: %.3f s, memcpy %.3f s, ratio %.2f (target at most 2)\n", kSteps,
                    g_brush, g_brushPeer, g_brush / g_brushPeer);
    return 0;
}
