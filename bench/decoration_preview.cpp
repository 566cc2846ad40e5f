// One preview of the photo-frame and hatch-pattern dialogs on a 4000 x 3000 canvas, as a
// click in the dialog runs it (the decoration layer back from its preview base, the frame
// or lines painted): frame style 2 at thickness 300 and anti-diagonal lines (kind 7) two
// pixels apart. Beside them, in the same run, what they are measured against: a plain
// row loop that writes the same pixels into the layer's planes, and a memcpy of the
// layer's planes (the restore any preview needs). The target is a preview of at most
// 1.5 x (reference + memcpy).

#include "PatternReference.h"
#include "bench/DocumentBench.h"
#include "image/ImageState.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
const ColorRef kMain = MakeColorRef(180, 120, 40);
const ColorRef kSub = MakeColorRef(30, 60, 200);

// A document whose decoration layer the first preview made, so that the timed ones
// repaint it as the second and later clicks do.
struct PreviewDocument {
    explicit PreviewDocument(bool frame) : bench(kWidth, kHeight), frame(frame) {
        if (!bench.ok) return;
        bench.doc.SavePreviewBase(bench.doc.CurLayer());
        ok = preview();
    }
    bool preview() {
        return frame ? bench.doc.PaintImageFrameLayer(kMain, kSub, 2, 300)
                     : bench.doc.PaintLinePatternLayer(kMain, 7, 2);
    }
    BenchDocument bench;
    bool frame;
    bool ok = false;
};

void timePreview(benchmark::State& st, bool frame) {
    static PreviewDocument* documents[2] = {};
    PreviewDocument*& d = documents[frame ? 1 : 0];
    if (!d) d = new PreviewDocument(frame);
    if (!d->ok) return st.SkipWithError("no 12 MP document");
    for (auto _ : st) {
        d->preview();
        const LayerRecord& r = d->bench.doc.State().layers[d->bench.doc.CurLayer()];
        benchmark::DoNotOptimize(r.colourRows[size_t(r.rowBytes) * (kHeight / 2)]);
    }
}

void BM_FramePreview(benchmark::State& st) {
    timePreview(st, true);
}
BENCHMARK(BM_FramePreview)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_PatternPreview(benchmark::State& st) {
    timePreview(st, false);
}
BENCHMARK(BM_PatternPreview)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The layer's planes: 24-bit rows and the alpha plane, transparent at first.
struct Planes {
    Planes()
        : rowBytes((int64_t(kWidth) * 3 + 3) / 4 * 4), colour(size_t(rowBytes) * kHeight),
          alpha(size_t(kWidth) * kHeight), copyColour(colour.size()), copyAlpha(alpha.size()) {}
    PatternPlanes view() {
        return PatternPlanes{colour.data(), rowBytes, alpha.data(), kWidth, kHeight};
    }
    int64_t rowBytes;
    std::vector<uint8_t> colour, alpha, copyColour, copyAlpha;
};

Planes& planes() {
    static Planes* p = new Planes;
    return *p;
}

void timeReference(benchmark::State& st, int kind, int n, ColorRef sub) {
    Planes& p = planes();
    for (auto _ : st) {
        ReferencePattern(kind, n, kMain, sub, kWidth, kHeight, p.view());
        benchmark::DoNotOptimize(p.colour[size_t(p.rowBytes) * (kHeight / 2)]);
    }
}

void BM_FrameReference(benchmark::State& st) {
    timeReference(st, 2, 300, kSub);
}
BENCHMARK(BM_FrameReference)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_PatternReference(benchmark::State& st) {
    timeReference(st, 7, 2, kMain);
}
BENCHMARK(BM_PatternReference)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_LayerMemcpy(benchmark::State& st) {
    Planes& p = planes();
    for (auto _ : st) {
        std::memcpy(p.copyColour.data(), p.colour.data(), p.colour.size());
        std::memcpy(p.copyAlpha.data(), p.alpha.data(), p.alpha.size());
        benchmark::DoNotOptimize(p.copyColour[p.copyColour.size() / 2]);
        benchmark::DoNotOptimize(p.copyAlpha[p.copyAlpha.size() / 2]);
    }
}
BENCHMARK(BM_LayerMemcpy)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
