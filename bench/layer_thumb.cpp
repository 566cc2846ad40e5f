// The layer panel's relayout: 11 row thumbnails of 6000 x 4000 layers on a 6000 x 4000
// canvas, drawn straight from the layer planes against the canvas-sized copy and its
// scaling. Three layers of random pixels take turns, to keep the memory at about 300 MB.

#include "image/ImageState.h"
#include "image/ZuGrim.h"
#include "platform/Surface.h"
#include "shell/LayerPanelRows.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

// One layer takes 6000 x 4000 x 3 colour bytes plus 6000 x 4000 alpha bytes, 96 MB, so three take
// 288 MB. Eleven rows over three layers draw layers 0 and 1 four times and layer 2 three times.
constexpr int kWidth = 6000, kHeight = 4000, kLayers = 3, kRows = 11;

// Built on the first call and shared by both benchmarks, so they read identical pixels; drawRows
// calls it before its loop, which keeps the filling out of the timing.
ImageState& sharedState() {
    static std::unique_ptr<ImageState> state = [] {
        auto s = std::make_unique<ImageState>();
        s->canvasWidth = kWidth;
        s->canvasHeight = kHeight;
        s->bitsPerPixel = 24;
        uint32_t x = 12345;
        for (int i = 0; i < kLayers; ++i) {
            LayerRecord& r = s->layers[size_t(i)];
            r.inUse = r.visible = 1;
            r.width = kWidth;
            r.height = kHeight;
            // Positions 0, -10 and -20, so layers 1 and 2 do not line up with the canvas.
            r.posX = i * -10;
            r.rowBytes = ZuGrim::CalcRowBytes(24, kWidth);
            r.colourBytes = r.rowBytes * kHeight;
            r.alphaBytes = kWidth * kHeight;
            r.colourRows = std::make_unique<uint8_t[]>(size_t(r.colourBytes));
            r.alphaPlane = std::make_unique<uint8_t[]>(size_t(r.alphaBytes));
            // Only every 61st byte is set and the rest keep make_unique's zeros, yet the stride is
            // short enough to touch every memory page.
            for (int64_t k = 0; k < r.colourBytes; k += 61)
                r.colourRows[size_t(k)] = uint8_t(x = x * 1664525u + 1013904223u);
            // The low byte of k * 7 runs 0, 7, ... 252, then 3, and repeats after 256 pixels.
            for (int64_t k = 0; k < r.alphaBytes; ++k)
                r.alphaPlane[size_t(k)] = uint8_t(k * 7);
        }
        return s;
    }();
    return *state;
}

template <bool direct> void drawRows(benchmark::State& state) {
    ImageState& s = sharedState();
    ZuGrim engine(kFormatBmp);
    const auto place = LayerRows::ThumbRect(kWidth, kHeight);
    Surface surface(LayerRows::kThumbSize, LayerRows::kThumbSize);
    for (auto _ : state) {
        // One iteration is a whole relayout, so the reported time covers all eleven rows.
        for (int row = 0; row < kRows; ++row) {
            const int layer = row % kLayers;
            const bool ok = direct
                                ? engine.DrawLayerThumbDirect(&surface, s, layer, place->x,
                                                              place->y, place->width, place->height)
                                : engine.DrawLayerThumb(&surface, s, layer, place->x, place->y,
                                                        place->width, place->height);
            if (!ok) state.SkipWithError("thumbnail failed");
        }
        benchmark::DoNotOptimize(surface.Bytes());
    }
}

void BM_ElevenThumbsCanvasCopy(benchmark::State& state) {
    drawRows<false>(state);
}
void BM_ElevenThumbsDirect(benchmark::State& state) {
    drawRows<true>(state);
}

// The two results print in different units, milliseconds here and microseconds below.
BENCHMARK(BM_ElevenThumbsCanvasCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ElevenThumbsDirect)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
