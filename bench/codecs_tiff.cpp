// TIFF encode and decode of one 6000 x 4000 photo-like picture beside libtiff's own tiffcp
// on the same data: ours writes JPEG (quality 100, RGB) like "tiffcp -c jpeg:r:100", and
// reads JPEG or uncompressed pages like "tiffcp -c none". Run once; compare the pairs.
#include "image/ZuGrim.h"
#include "platform/Utf.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times whole-file saves and loads through ZuGrim and, for the same pixels, runs of an external
// tiffcp process. One lazily built fixture holds the generated picture and two input files made
// from it, so the benchmarks share their input and its cost stays outside the timed loops.
// Pictures in memory are blue-green-red with the bottom row first, while libtiff is given
// red-green-blue from the top, so the writer here converts both. The tiffcp times also include
// starting a shell and a process.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Smooth colour fields, a few hard edges and a little grain, the same on every run.
std::unique_ptr<ZuGrim> makePhoto() {
    auto picture = std::make_unique<ZuGrim>(kWidth, kHeight, 24, kFormatBmp);
    uint32_t state = 12345;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = picture->m_pBits + static_cast<size_t>(y) * picture->m_nRowBytes;
        for (int x = 0; x < kWidth; ++x, p += 3) {
            // Unsigned arithmetic wraps modulo 2^32, which gives the same sequence on every
            // machine. The grain comes from bits 16 to 19 because the low bits of such a generator
            // repeat quickly; masking to 0..15 and subtracting 8 gives -8..7.
            state = state * 1103515245u + 12345u;
            const int grain = static_cast<int>((state >> 16) & 15) - 8;
            const double u = x / 600.0;
            const double v = y / 400.0;
            int r = static_cast<int>(128 + 90 * std::sin(u) * std::cos(v * 0.7)) + grain;
            int g = static_cast<int>(120 + 80 * std::cos(u * 0.5 + v)) + grain;
            int b = static_cast<int>(100 + 70 * std::sin(v * 1.3 - u * 0.2)) + grain;
            // Blocks are 750 x 500 pixels and those whose column and row numbers add up to a
            // multiple of 5 are inverted, in red alone: column 1, row 4 is one. Red lies in
            // 30..225 before this step, and 255 - r maps that range onto itself.
            if (((x / 750) + (y / 500)) % 5 == 0) r = 255 - r; // hard-edged blocks
            p[0] = static_cast<uint8_t>(std::clamp(b, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(r, 0, 255));
        }
    }
    return picture;
}

// The same pixels as an uncompressed RGB TIFF, written with libtiff directly.
bool writeUncompressed(const ZuGrim& picture, const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    // TIFFSetField is variadic, so the width, height and strip values need the exact unsigned type
    // that libtiff reads back. The layout tags must be set before the first scanline is written.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(kWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(kHeight));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Eight rows of 18000 bytes make strips of 144000 bytes, 500 of them for the picture.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8u);
    std::vector<uint8_t> line(static_cast<size_t>(kWidth) * 3);
    bool ok = true;
    for (int y = 0; y < kHeight && ok; ++y) {
        // The buffer starts with the bottom row and the file with the top one: y = 0 reads row
        // 3999, y = 3999 reads row 0.
        const uint8_t* row = picture.m_pBits + static_cast<size_t>(kHeight - 1 - y) * picture.m_nRowBytes;
        for (int x = 0; x < kWidth; ++x) {
            line[3 * x] = row[3 * x + 2];
            line[3 * x + 1] = row[3 * x + 1];
            line[3 * x + 2] = row[3 * x];
        }
        // A negative result is libtiff's error value; it ends the loop, and the handle is still
        // closed below.
        ok = TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

struct Fixture {
    std::string dir;
    std::string none;
    std::string jpeg;
    std::unique_ptr<ZuGrim> photo;

    Fixture() {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array,
        // not a string literal.
        char pattern[] = "/tmp/brisca-bench-tiff-XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "/tmp";
        none = dir + "/none.tif";
        jpeg = dir + "/jpeg.tif";
        // Both input files are written from this picture, so it must exist first.
        photo = makePhoto();
        if (!writeUncompressed(*photo, none)) std::fprintf(stderr, "cannot write %s\n", none.c_str());
        if (!photo->Save(Utf8ToUtf16(jpeg), kFormatTiff)) std::fprintf(stderr, "cannot write %s\n", jpeg.c_str());
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

// Built on the first call. The benchmarks call it before their loops, which keeps the setup out of
// the measured time.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Every pass overwrites the same peer.tif. A non-zero status, which the shell also gives when the
// command is not found, ends the benchmark.
void runTiffcp(benchmark::State& state, const char* compression, const std::string& input) {
    const Fixture& f = fixture();
    const std::string command = "tiffcp -c " + std::string(compression) + " '" + input + "' '" + f.dir + "/peer.tif'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("tiffcp failed (package libtiff-tools)");
            return;
        }
    }
}

void BM_OurEncodeJpeg(benchmark::State& state) {
    Fixture& f = fixture();
    const std::u16string out = Utf8ToUtf16(f.dir + "/ours.tif");
    for (auto _ : state)
        if (!f.photo->Save(out, kFormatTiff)) state.SkipWithError(f.photo->GetLastError());
}

void BM_TiffcpEncodeJpeg(benchmark::State& state) {
    runTiffcp(state, "jpeg:r:100", fixture().none);
}

void BM_OurDecodeJpeg(benchmark::State& state) {
    const std::u16string in = Utf8ToUtf16(fixture().jpeg);
    for (auto _ : state) {
        // A new object per pass, so construction, loading and release are all timed.
        ZuGrim picture(kFormatTiff);
        if (!picture.Load(in, kFormatTiff)) state.SkipWithError(picture.GetLastError());
        benchmark::DoNotOptimize(picture.m_pBits);
    }
}

// Here tiffcp also writes the decoded pixels out as an uncompressed file, work that
// BM_OurDecodeJpeg does not do.
void BM_TiffcpDecodeJpeg(benchmark::State& state) {
    runTiffcp(state, "none", fixture().jpeg);
}

void BM_OurDecodeNone(benchmark::State& state) {
    const std::u16string in = Utf8ToUtf16(fixture().none);
    for (auto _ : state) {
        ZuGrim picture(kFormatTiff);
        if (!picture.Load(in, kFormatTiff)) state.SkipWithError(picture.GetLastError());
        benchmark::DoNotOptimize(picture.m_pBits);
    }
}

void BM_TiffcpDecodeNone(benchmark::State& state) {
    runTiffcp(state, "none", fixture().none);
}

// The quarter turn that orientations 5 to 8 cost on top of a decode.
void BM_Rotate90Right(benchmark::State& state) {
    ZuGrim& photo = *fixture().photo;
    // Declared outside the loop, so the same target object is handed to every turn.
    ZuGrim turned(kFormatTiff);
    for (auto _ : state) {
        if (!photo.Rotate90Right(&turned)) {
            state.SkipWithError(photo.GetLastError());
            break;
        }
        benchmark::DoNotOptimize(turned.m_pBits);
    }
}

} // namespace

// Real time is needed because the work of a child process does not count as this process's own CPU
// time.
BENCHMARK(BM_OurEncodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TiffcpEncodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OurDecodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TiffcpDecodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OurDecodeNone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TiffcpDecodeNone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Rotate90Right)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
