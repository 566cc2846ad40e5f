// Saving a 6000 x 4000 photo as GIF: reduce to 256 colours and encode, against ImageMagick
// and GraphicsMagick doing the same (-colors 256 +dither) on the same picture.
#include "image/Quantizer.h"
#include "image/ZuGrim.h"
#include "image/ZuGrimFile.h"
#include "platform/Files.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Paints one 24-bit picture in memory and times four GIF jobs on it: reducing plus encoding, the
// same after reading a BMP, reducing alone, and decoding. Two external programs then reduce and
// encode a PPM copy of the picture. The benchmarks share one Fixture, built by whichever runs
// first, before its timed loop starts, and torn down at program exit. It owns the picture and
// names the folder that holds the input files and the GIF outputs.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A deterministic picture with what quantizers meet in photos: smooth gradients, a few
// objects of their own hue and fine noise.
void paintPhoto(ZuGrim& image) {
    std::vector<float> columnWave(kWidth), rowWave(kHeight);
    for (int x = 0; x < kWidth; ++x) columnWave[x] = std::sin(x * 0.0021f);
    for (int y = 0; y < kHeight; ++y) rowWave[y] = std::sin(y * 0.0017f + 1.3f);
    struct Blob {
        int cx, cy, radius;
        float red, green, blue;
    } blobs[] = {{1500, 1200, 700, 200, 60, 40}, {4200, 2600, 1100, 40, 150, 60},
                 {3000, 800, 400, 230, 220, 90}, {800, 3200, 600, 70, 60, 170}};
    uint32_t state = 12345;
    for (int y = 0; y < kHeight; ++y) {
        // Rows are stored bottom-up, so picture row 0 goes to stored row 3999. Stepping by
        // m_nRowBytes rather than 3 * kWidth allows for padding at the end of a row.
        uint8_t* p = image.m_pBits + static_cast<size_t>(kHeight - 1 - y) * image.m_nRowBytes;
        for (int x = 0; x < kWidth; ++x, p += 3) {
            float r = 110 + 70 * columnWave[x] + 40 * rowWave[y];
            float g = 120 + 50 * rowWave[y] - 30 * columnWave[x];
            float b = 150 + 60 * rowWave[y] * columnWave[x];
            for (const Blob& blob : blobs) {
                const float dx = float(x - blob.cx), dy = float(y - blob.cy);
                // Squared distance as a share of the squared radius: 0 at the centre, 1 at the
                // rim. Halfway out it is 0.25, so the blob's colour gets weight 0.75. Where blobs
                // overlap, the later one is mixed over the earlier.
                const float d2 = (dx * dx + dy * dy) / float(blob.radius * blob.radius);
                if (d2 < 1) {
                    const float w = 1 - d2;
                    r = r * (1 - w) + blob.red * w;
                    g = g * (1 - w) + blob.green * w;
                    b = b * (1 - w) + blob.blue * w;
                }
            }
            state = state * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, hence noise of -8 to 7, one value for all three
            // channels. The first step leaves 87628868 in state, whose top bits are 0, so the
            // first pixel gets -8 and is stored as 142, 160, 140.
            const int noise = static_cast<int>(state >> 28) - 8;
            // The limits are applied before the cast because converting a float that does not fit
            // uint8_t is undefined.
            auto clamp = [](float v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
            p[0] = clamp(b + noise);
            p[1] = clamp(g + noise);
            p[2] = clamp(r + noise);
        }
    }
}

struct Fixture {
    std::string folder;
    std::string bmp;
    std::string ppm;
    std::unique_ptr<ZuGrim> photo;

    Fixture() {
        char name[] = "/tmp/brisca-bench-gif-XXXXXX";
        folder = mkdtemp(name) ? name : "/tmp";
        bmp = folder + "/photo.bmp";
        ppm = folder + "/photo.ppm";
        photo = std::make_unique<ZuGrim>(kWidth, kHeight, 24, kFormatBmp);
        paintPhoto(*photo);
        if (!photo->Save(std::u16string(bmp.begin(), bmp.end()), kFormatBmp)) std::abort();
        if (const FileStream ppmFile = OpenFile(ppm, "wb")) {
            FILE* f = ppmFile.Get();
            std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
            std::vector<uint8_t> line(3 * kWidth);
            // PPM wants the top row first and red before blue, so the stored rows are walked
            // backwards and the outer bytes of each pixel are swapped.
            for (int y = kHeight - 1; y >= 0; --y) {
                const uint8_t* p = photo->m_pBits + static_cast<size_t>(y) * photo->m_nRowBytes;
                for (int x = 0; x < kWidth; ++x) {
                    line[3 * x] = p[3 * x + 2];
                    line[3 * x + 1] = p[3 * x + 1];
                    line[3 * x + 2] = p[3 * x];
                }
                std::fwrite(line.data(), 1, line.size(), f);
            }
        }
    }
    ~Fixture() {
        // rmdir removes only an empty directory, so the files go first. A file whose benchmark did
        // not run is simply absent, and the failed remove is ignored.
        for (const char* file : {"/photo.bmp", "/photo.ppm", "/ours.gif", "/im.gif", "/gm.gif"})
            std::remove((folder + file).c_str());
        rmdir(folder.c_str());
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

bool saveAsGif(const ZuGrim& picture, const std::string& path) {
    ZuGrim reduced(kFormatGif);
    if (!ReduceTo256Colours(picture, reduced)) return false;
    return reduced.Save(std::u16string(path.begin(), path.end()), kFormatGif);
}

void BM_GifQuantizeEncode(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        if (!saveAsGif(*f.photo, f.folder + "/ours.gif")) state.SkipWithError("save failed");
}

// The whole of what the peers do: read the file, reduce, write the GIF.
void BM_GifLoadQuantizeEncode(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        ZuGrim loaded(std::u16string(f.bmp.begin(), f.bmp.end()), kFormatBmp);
        if (!loaded.HasPicture() || !saveAsGif(loaded, f.folder + "/ours.gif"))
            state.SkipWithError("load or save failed");
    }
}

void BM_GifQuantizeOnly(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // A fresh target for each pass. The gap between this time and that of BM_GifQuantizeEncode
        // is roughly the cost of encoding and writing.
        ZuGrim reduced(kFormatGif);
        benchmark::DoNotOptimize(ReduceTo256Colours(*f.photo, reduced));
    }
}

void BM_GifDecode(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string gif = f.folder + "/ours.gif";
    // Written here, outside the timed loop, so that decoding can also be run alone through a
    // benchmark filter. An error set at this point keeps the loop from being entered.
    if (!saveAsGif(*f.photo, gif)) state.SkipWithError("save failed");
    for (auto _ : state) {
        ZuGrim loaded(std::u16string(gif.begin(), gif.end()), kFormatGif);
        benchmark::DoNotOptimize(loaded.HasPicture());
    }
}

void runPeer(benchmark::State& state, const char* program, const std::string& command) {
    if (access(program, X_OK) != 0) {
        state.SkipWithError("peer program not installed");
        return;
    }
    fixture();
    // std::system goes through a shell, so the measured time includes starting the shell and the
    // program as well as reading the PPM.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("peer failed");
}

void BM_Peer_ImageMagick(benchmark::State& state) {
    Fixture& f = fixture();
    runPeer(state, "/usr/bin/convert",
            "/usr/bin/convert " + f.ppm + " -colors 256 +dither " + f.folder + "/im.gif");
}

void BM_Peer_GraphicsMagick(benchmark::State& state) {
    Fixture& f = fixture();
    runPeer(state, "/usr/bin/gm",
            "/usr/bin/gm convert " + f.ppm + " -colors 256 +dither " + f.folder + "/gm.gif");
}

} // namespace

// Real time is needed to compare with the peers: they work in child processes, whose CPU time is
// not counted as this process's own.
BENCHMARK(BM_GifQuantizeEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GifLoadQuantizeEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GifQuantizeOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GifDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Peer_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Peer_GraphicsMagick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
