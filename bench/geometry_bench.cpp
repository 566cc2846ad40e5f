// Flips, turns, free rotation, the free-transform warp and the area resampler on a
// 4000 x 3000 opaque 24-bit layer (1- and 8-bit pictures for the quarter turns), in
// megapixels of input per second. bench/peers/geometry_peers.sh sets the peers beside it.

#include "image/ImageState.h"
#include "image/LayerStack.h"
#include "image/Resample.h"
#include "image/ZuGrim.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

std::unique_ptr<ImageState> makeLayer(int width, int height, bool fill) {
    auto state = std::make_unique<ImageState>();
    LayerStack::InitArgs a;
    a.slot = 0;
    a.width = width;
    a.height = height;
    a.alphaFill = 255;
    if (!LayerStack(*state, 0).InitLayer(a)) return nullptr;
    LayerRecord& r = state->layers[0];
    if (fill)
        for (int y = 0; y < height; ++y) {
            uint8_t* row = r.colourRows.get() + size_t(y) * r.rowBytes;
            for (int x = 0; x < width; ++x) {
                row[3 * x] = uint8_t(x * 7);
                row[3 * x + 1] = uint8_t(y * 5);
                row[3 * x + 2] = uint8_t((x + y) * 3);
            }
        }
    std::memcpy(state->workColour.get(), r.colourRows.get(), size_t(r.colourBytes));
    std::memcpy(state->workAlpha.get(), r.alphaPlane.get(), size_t(r.alphaBytes));
    return state;
}

ImageState& sourceLayer() {
    static std::unique_ptr<ImageState> state = makeLayer(kWidth, kHeight, true);
    return *state;
}

void setRate(benchmark::State& state, int64_t pixels) {
    state.counters["MP/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FlipLayerHorizontal(benchmark::State& state) {
    ZuGrim engine(kFormatBmp);
    for (auto _ : state) engine.FlipLayerHorizontal(sourceLayer(), 0);
    setRate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_FlipLayerHorizontal)->Unit(benchmark::kMillisecond);

void BM_FlipLayerVertical(benchmark::State& state) {
    ZuGrim engine(kFormatBmp);
    for (auto _ : state) engine.FlipLayerVertical(sourceLayer(), 0);
    setRate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_FlipLayerVertical)->Unit(benchmark::kMillisecond);

void BM_Rotate90Left(benchmark::State& state) {
    const int bits = int(state.range(0));
    ZuGrim picture(kWidth, kHeight, bits, kFormatTiff);
    for (uint32_t i = 0; i < picture.m_head.biSizeImage; ++i) picture.m_pBits[i] = uint8_t(i * 13 + (i >> 12));
    for (auto _ : state) picture.Rotate90Left();
    setRate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_Rotate90Left)->Arg(1)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_RotateLayer(benchmark::State& state) {
    const float degrees = float(state.range(0));
    int w = 0, h = 0;
    ZuGrim::CalcRotatedSize(kWidth, kHeight, w, h, degrees);
    auto target = makeLayer(w, h, false);
    ZuGrim engine(kFormatBmp);
    for (auto _ : state) engine.RotateLayer(sourceLayer(), *target, 0, degrees);
    setRate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_RotateLayer)->Arg(90)->Arg(30)->Unit(benchmark::kMillisecond);

void warpBench(benchmark::State& state, const ImageState& source, int width, int height, bool exact) {
    // A gentle distortion, as a user drags one corner.
    Point corners[4] = {{0, 0}, {width, height / 30}, {width - width / 40, height}, {width / 50, height - height / 20}};
    int minX, minY, bw, bh;
    ZuGrim::FreeTransformBounds(corners, minX, minY, bw, bh);
    auto target = makeLayer(bw, bh, false);
    ZuGrim engine(kFormatBmp);
    for (auto _ : state)
        if (!engine.FreeTransform(0, 0, bw, bh, corners, source, *target, 0, exact)) state.SkipWithError("warp failed");
    setRate(state, int64_t(width) * height);
}

void BM_FreeTransform(benchmark::State& state) {
    warpBench(state, sourceLayer(), kWidth, kHeight, state.range(0) != 0);
}
BENCHMARK(BM_FreeTransform)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FreeTransformPreviewHd(benchmark::State& state) {
    static std::unique_ptr<ImageState> hd = makeLayer(1920, 1080, true);
    warpBench(state, *hd, 1920, 1080, false);
}
BENCHMARK(BM_FreeTransformPreviewHd)->Unit(benchmark::kMillisecond);

// The document's row resampler: every target pixel's colour from GetAreaColor.
void BM_ResampleRows(benchmark::State& state) {
    const float scale = float(state.range(0)) / 100.0f;
    const int w = int(kWidth * scale), h = int(kHeight * scale);
    const LayerRecord& r = sourceLayer().layers[0];
    PixelBuffer source;
    source.rows = r.colourRows.get();
    source.alpha = r.alphaPlane.get();
    source.width = r.width;
    source.height = r.height;
    source.rowBytes = r.rowBytes;
    auto target = makeLayer(w, h, false);
    ImageState canvas;
    ZuGrim engine(kFormatBmp);
    const float xStep = 1.0f / scale, yStep = 1.0f / scale;
    const int rowBytes = target->layers[0].rowBytes;
    for (auto _ : state)
        for (int y = 0; y < h; ++y) {
            const float sy = yStep * (float(y) + 0.5f) - 0.5f;
            uint8_t* out = target->workColour.get() + size_t(y) * rowBytes;
            for (int x = 0; x < w; ++x, out += 3) {
                RgbValue c = 0;
                engine.GetAreaColor(c, xStep * (float(x) + 0.5f) - 0.5f, sy, xStep, yStep, canvas, source);
                out[0] = uint8_t(c);
                out[1] = uint8_t(c >> 8);
                out[2] = uint8_t(c >> 16);
            }
        }
    setRate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_ResampleRows)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
