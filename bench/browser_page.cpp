// One page of the thumbnail browser: the 12 thumbnails of 12 JPEG photos of 12 MP beside
// djpeg decoding the same files in the same run, and of 12 native files of 12 MP, whose
// thumbnails read only the sampled rows of the flat picture.
#include "shell/BrowserRules.h"

#include "bench/BenchSupport.h"
#include "document/VqdFormat.h"
#include "image/ImageState.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kPage = 12;

std::u16string wide(const std::string& path) {
    return std::u16string(path.begin(), path.end());
}

void paintPhoto(ZuGrim& image, int seed) {
    uint32_t noise = 12345u + uint32_t(seed);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = image.GetPixelBits() + size_t(y) * size_t(ZuGrim::CalcRowBytes(24, kWidth));
        for (int x = 0; x < kWidth; ++x, p += 3) {
            noise = noise * 1664525u + 1013904223u;
            const int n = int((noise >> 24) & 15);
            p[0] = uint8_t(255 * y / kHeight + n);
            p[1] = uint8_t((x / 7 + y / 5 + seed * 20) & 255);
            p[2] = uint8_t(255 * x / kWidth - n);
        }
    }
}

struct Fixture {
    BenchFolder folder;
    std::vector<std::string> jpegs;
    std::vector<std::string> natives;
    bool haveDjpeg = false;

    Fixture() {
        if (!folder.Make("bench_browser_page")) return;
        ZuGrim photo(kWidth, kHeight, 24, kFormatBmp);
        ImageState state;
        state.canvasWidth = kWidth;
        state.canvasHeight = kHeight;
        state.bitsPerPixel = 24;
        state.imageBytes = ZuGrim::CalcRowBytes(24, kWidth) * kHeight;
        // One small layer keeps the files at the flat picture's size.
        LayerStack::InitArgs layer;
        layer.slot = 0;
        layer.width = layer.height = 1;
        layer.canvasWidth = kWidth;
        layer.canvasHeight = kHeight;
        layer.kind = kLayerRaster;
        if (!LayerStack(state, 0).InitLayer(layer)) return;
        state.layers[0].inUse = 1;
        state.layers[0].prevLayer = state.layers[0].nextLayer = kNoLayer;
        for (int i = 0; i < kPage; ++i) {
            paintPhoto(photo, i);
            const std::string jpeg = (folder.dir / ("photo" + std::to_string(i) + ".jpg")).string();
            if (photo.Save(wide(jpeg), kFormatJpeg)) jpegs.push_back(jpeg);
            const std::string native = (folder.dir / ("photo" + std::to_string(i) + ".vqd")).string();
            if (WriteVqdFile(wide(native), state, 0, 0, &photo) == VqdStatus::kOk)
                natives.push_back(native);
        }
        haveDjpeg = RunQuietly("command -v djpeg");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_PageOfJpegs(benchmark::State& state) {
    Fixture& f = fixture();
    if (f.jpegs.size() != kPage) state.SkipWithError("no photos");
    for (auto _ : state)
        for (const std::string& path : f.jpegs) {
            ThumbnailPixels pixels;
            int width = 0, height = 0;
            if (!LoadPictureThumbnail(wide(path), pixels, width, height))
                state.SkipWithError("thumbnail failed");
            benchmark::DoNotOptimize(pixels.pixels.data());
        }
}

void BM_PageOfJpegsDjpeg(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.haveDjpeg) {
        state.SkipWithError("djpeg is not installed");
        return;
    }
    std::string command = "for f in";
    for (const std::string& path : f.jpegs) command += " " + path;
    command += "; do djpeg -ppm -outfile /dev/null \"$f\" || exit 1; done";
    for (auto _ : state)
        if (!RunQuietly(command)) state.SkipWithError("djpeg failed");
}

void BM_PageOfNativeFiles(benchmark::State& state) {
    Fixture& f = fixture();
    if (f.natives.size() != kPage) state.SkipWithError("no native files");
    for (auto _ : state)
        for (const std::string& path : f.natives) {
            ThumbnailPixels pixels;
            if (!ReadVqdThumbnail(wide(path), VqdFit::Cell, pixels))
                state.SkipWithError("thumbnail failed");
            benchmark::DoNotOptimize(pixels.pixels.data());
        }
}

// djpeg runs as a child process, so only wall-clock time compares.
BENCHMARK(BM_PageOfJpegs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PageOfJpegsDjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PageOfNativeFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
