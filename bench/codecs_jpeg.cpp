// JPEG reading and writing of one 6000 x 4000 photo through the format dispatch, beside
// djpeg and cjpeg (libjpeg-turbo's own tools) doing the same work on the same files. The
// same library does the coding, so the two should be within a few per cent; the reader's
// pixels must equal djpeg's.
#include "image/RowPool.h"
#include "image/ZuGrim.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr const char* kCjpegOptions = "-quality 100 -progressive -sample 1x1";

std::u16string wide(const std::string& path) {
    return std::u16string(path.begin(), path.end());
}

// Smooth gradients of a sunlit scene with a little sensor-like noise; the same every run.
void paintPhoto(ZuGrim& image) {
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = image.m_pBits + static_cast<size_t>(kHeight - 1 - y) * image.m_nRowBytes;
        for (int x = 0; x < kWidth; ++x, p += 3) {
            noise = noise * 1664525u + 1013904223u;
            const int n = static_cast<int>((noise >> 24) & 15) - 8;
            const int sky = 255 * (kHeight - y) / kHeight;
            const int ground = 255 * x / kWidth;
            const int ripple = ((x / 7 + y / 5) & 63) - 32;
            auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
            p[0] = clamp(sky + n + ripple / 4);            // blue
            p[1] = clamp((sky + ground) / 2 + n + ripple / 2); // green
            p[2] = clamp(ground + n - ripple / 3);          // red
        }
    }
}

struct Fixture {
    std::string folder;
    std::string ppm;          // the photo for cjpeg
    std::string jpeg;         // the photo as our writer saves it: what both readers read
    std::string djpegOutput;
    bool havePeers = false;
    bool pixelsEqual = false;
    bool sameCodingAsCjpeg = false;

    Fixture() {
        char pattern[] = "/tmp/brisca-bench-jpeg-XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder = pattern;
        ppm = folder + "/photo.ppm";
        jpeg = folder + "/photo.jpg";
        djpegOutput = folder + "/djpeg.ppm";

        ZuGrim photo(kWidth, kHeight, 24, kFormatBmp);
        paintPhoto(photo);
        if (!photo.Save(wide(jpeg), kFormatJpeg)) std::fprintf(stderr, "saving failed: %s\n", photo.GetLastError());

        if (const FileStream ppmFile = OpenFile(ppm, "wb")) {
            FILE* f = ppmFile.Get();
            std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
            std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
            for (int y = 0; y < kHeight; ++y) {
                const uint8_t* p = photo.m_pBits + static_cast<size_t>(kHeight - 1 - y) * photo.m_nRowBytes;
                for (int x = 0; x < kWidth; ++x) {
                    row[x * 3] = p[x * 3 + 2];
                    row[x * 3 + 1] = p[x * 3 + 1];
                    row[x * 3 + 2] = p[x * 3];
                }
                std::fwrite(row.data(), 1, row.size(), f);
            }
        }

        havePeers = RunQuietly("command -v djpeg >/dev/null && command -v cjpeg >/dev/null");
        if (!havePeers) return;
        checkPixels();
        checkCoding();
    }

    ~Fixture() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    // Our reader against djpeg on our file, every byte.
    void checkPixels() {
        if (!RunQuietly("djpeg -ppm -outfile " + djpegOutput + " " + jpeg)) return;
        const std::vector<uint8_t> theirs = ReadFileBytes(djpegOutput);
        const std::string head = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        if (theirs.size() != head.size() + size_t(kWidth) * kHeight * 3) return;
        ZuGrim ours(wide(jpeg), kFormatJpeg);
        if (!ours.HasPicture() || ours.GetWidth() != kWidth || ours.GetHeight() != kHeight) return;
        const uint8_t* want = theirs.data() + head.size();
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* p = ours.m_pBits + static_cast<size_t>(kHeight - 1 - y) * ours.m_nRowBytes;
            for (int x = 0; x < kWidth; ++x, p += 3, want += 3)
                if (p[0] != want[2] || p[1] != want[1] || p[2] != want[0]) return;
        }
        pixelsEqual = true;
    }

    // Our file and cjpeg's differ only in the JFIF density (we write 72 dpi, cjpeg 1:1).
    void checkCoding() {
        const std::string theirs = folder + "/cjpeg.jpg";
        if (!RunQuietly(std::string("cjpeg ") + kCjpegOptions + " -outfile " + theirs + " " + ppm)) return;
        std::vector<uint8_t> a = ReadFileBytes(jpeg);
        std::vector<uint8_t> b = ReadFileBytes(theirs);
        if (a.size() != b.size() || a.size() < 20) return;
        // APP0 "JFIF": unit at 13, densities at 14..17.
        for (size_t i = 13; i < 18; ++i) a[i] = b[i] = 0;
        sameCodingAsCjpeg = a == b;
        std::remove(theirs.c_str());
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_DecodeDispatch(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        ZuGrim image(wide(f.jpeg), kFormatJpeg);
        if (!image.HasPicture()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.m_pBits);
    }
    state.counters["pixels_equal_djpeg"] = f.pixelsEqual ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_DecodeDjpeg(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.havePeers) {
        state.SkipWithError("djpeg is not installed");
        return;
    }
    const std::string command = "djpeg -ppm -outfile /dev/null " + f.jpeg;
    for (auto _ : state)
        if (!RunQuietly(command)) state.SkipWithError("djpeg failed");
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// At 1 thread and at the row pool's 8: the scans are coded at once on its threads.
void BM_EncodeDispatch(benchmark::State& state) {
    const RowPool::ThreadCountForScope threads(int(state.range(0)));
    Fixture& f = fixture();
    ZuGrim photo(kWidth, kHeight, 24, kFormatBmp);
    paintPhoto(photo);
    const std::u16string out = wide(f.folder + "/ours.jpg");
    for (auto _ : state)
        if (!photo.Save(out, kFormatJpeg)) state.SkipWithError("encode failed");
    state.counters["same_coding_as_cjpeg"] = f.sameCodingAsCjpeg ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_EncodeCjpeg(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.havePeers) {
        state.SkipWithError("cjpeg is not installed");
        return;
    }
    const std::string command = std::string("cjpeg ") + kCjpegOptions + " -outfile " + f.folder + "/theirs.jpg " + f.ppm;
    for (auto _ : state)
        if (!RunQuietly(command)) state.SkipWithError("cjpeg failed");
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// The peers run as child processes, so only wall-clock time compares.
BENCHMARK(BM_DecodeDispatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DecodeDjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_EncodeDispatch)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_EncodeCjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
