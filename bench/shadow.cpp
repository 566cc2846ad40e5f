// The drop-shadow plane of a 2000 x 2000 layer at size 20: the builder's running window sums
// against the direct window loop of SampleShadow, which reads (2 x size)^2 alpha bytes for
// every pixel. Also the builder at size 255, the largest a file can ask for.

#include "image/ImageState.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kSide = 2000;

// Discs with soft edges on a transparent ground: most pixels are at most 180 and take a
// shadow value, as on a cut-out layer.
ImageState& shadowLayer() {
    static ImageState* state = [] {
        auto* s = new ImageState;
        LayerStack::InitArgs a;
        a.slot = 0;
        a.width = kSide;
        a.height = kSide;
        a.alphaFill = 0;
        if (!LayerStack(*s, 0).InitLayer(a)) std::abort();
        LayerRecord& r = s->layers[0];
        const int centres[4][2] = {{500, 500}, {1400, 700}, {800, 1500}, {1600, 1600}};
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                double best = 1e9;
                for (const auto& c : centres)
                    best = std::min(best, std::hypot(x - c[0], y - c[1]));
                const double a = std::clamp((260.0 - best) * 8.0, 0.0, 255.0);
                r.alphaPlane[size_t(y) * kSide + x] = static_cast<uint8_t>(a);
            }
        r.shadowStrength = 80;
        r.shadowSoftness = 40;
        r.shadowColour = 0x202020;
        return s;
    }();
    return *state;
}

void BM_BuildLayerEffectMask(benchmark::State& st) {
    ImageState& s = shadowLayer();
    ZuGrim engine(kFormatBmp);
    const int size = static_cast<int>(st.range(0));
    for (auto _ : st) {
        if (!engine.BuildLayerEffectMask(s, 0, size, 135.0)) {
            st.SkipWithError(engine.GetLastError());
            break;
        }
        benchmark::DoNotOptimize(s.layers[0].effectPlane[size_t(kSide) * kSide / 2]);
    }
    st.counters["MP/s"] = benchmark::Counter(double(kSide) * kSide / 1e6,
                                             benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildLayerEffectMask)->Arg(20)->Arg(255)->Unit(benchmark::kMillisecond);

void BM_DirectWindowLoop(benchmark::State& st) {
    ImageState& s = shadowLayer();
    const LayerRecord& r = s.layers[0];
    const int size = static_cast<int>(st.range(0));
    const float strength = ZuGrim::ShadowStrengthFactor(r);
    const float softness = ZuGrim::ShadowSoftnessDivisor(r, size);
    std::vector<uint8_t> out(size_t(kSide) * kSide);
    for (auto _ : st) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (r.alphaPlane[size_t(y) * kSide + x] <= 180)
                    out[size_t(y) * kSide + x] = static_cast<uint8_t>(
                        ZuGrim::SampleShadow(s, 0, x, y, 2, size, strength, softness, 135.0));
        benchmark::DoNotOptimize(out.data());
    }
    st.counters["MP/s"] = benchmark::Counter(double(kSide) * kSide / 1e6,
                                             benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DirectWindowLoop)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
