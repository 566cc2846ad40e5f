// BMP reading and writing through the format dispatch, beside the plain cost of moving the
// same bytes (fread, fwrite) and GraphicsMagick decoding the same files.
#include "image/ZuGrim.h"
#include "platform/ByteOrder.h"
#include "platform/Utf.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Generates three 24-megapixel BMP files once, then times how fast they are read, and how fast the
// 24-bit one is written back. The fixture builds its folder on first use and the benchmarks share
// it for the rest of the run. They receive functions that return paths, not the paths themselves,
// so registering a benchmark does not build anything. The decode and save cases go through ZuGrim,
// the plain cases through stdio, and the peer through a child process. Main removes the folder
// after the last benchmark.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct Fixture {
    std::string folder;
    std::string rgb24, rle8, rgb565;
};

// A photo-like picture: smooth gradients with a little deterministic noise.
uint8_t photoSample(int x, int y, int channel, uint32_t& noise) {
    // The caller owns the generator state and each call advances it, so the picture depends on the
    // number and order of the calls as well as on x, y and channel.
    noise = noise * 1664525u + 1013904223u;
    // The mask makes the ramp wrap instead of saturating: x 3000, y 2000, channel 1 gives 200 +
    // 200 = 400, which becomes 144.
    const int base = (x * (channel + 1) / 30 + y * (3 - channel) / 20) & 0xFF;
    // Adds 0 to 7 from the generator's high bits. The cap matters near the top of the ramp: 252 +
    // 7 would wrap to 3 in a byte, but is stored as 255.
    return static_cast<uint8_t>(std::min(255, base + static_cast<int>((noise >> 28) & 7)));
}

// Returns the two headers only. The caller must append exactly paletteBytes and then rowBytes,
// because both sizes are already written into the header.
std::vector<uint8_t> fileHeader(const std::vector<uint8_t>& info, size_t paletteBytes, size_t rowBytes) {
    std::vector<uint8_t> out(14 + info.size());
    BitmapFileHeader h;
    h.bfType = 0x4D42;
    h.bfSize = static_cast<uint32_t>(out.size() + paletteBytes + rowBytes);
    // Pixel data starts after everything that precedes it: for the RLE8 file 14 + 40 + 1024 =
    // 1078.
    h.bfOffBits = static_cast<uint32_t>(out.size() + paletteBytes);
    h.Store(out.data());
    std::copy(info.begin(), info.end(), out.begin() + 14);
    return out;
}

// The compression values used below are those of the BMP format: 1 for RLE8, 3 for explicit bit
// masks. A positive height means that the bottom row comes first.
std::vector<uint8_t> infoHeader(int bits, uint32_t compression, uint32_t colours) {
    BitmapInfoHeader h;
    h.biSize = 40;
    h.biWidth = kWidth;
    h.biHeight = kHeight;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bits);
    h.biCompression = compression;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 2835;
    h.biClrUsed = colours;
    std::vector<uint8_t> bytes(40);
    h.Store(bytes.data());
    return bytes;
}

// The static is initialised on the first call only, and the strings live until the process ends,
// so references to the paths stay valid. The process id in the folder name keeps simultaneous runs
// apart.
Fixture& fixture() {
    static Fixture f = [] {
        Fixture fx;
        fx.folder = (std::filesystem::temp_directory_path() / ("brisca-bench-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(fx.folder);
        uint32_t noise = 1;

        ZuGrim picture(kWidth, kHeight, 24, kFormatBmp);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = picture.m_pBits + static_cast<size_t>(y) * picture.m_nRowBytes;
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) row[3 * x + c] = photoSample(x, y, c, noise);
        }
        fx.rgb24 = fx.folder + "/rgb24.bmp";
        // As with the files below, a fixture that cannot be written shows in the benchmarks
        // that read it, which skip.
        (void)picture.Save(Utf8ToUtf16(fx.rgb24), kFormatBmp);

        // RLE8: a posterised picture, runs of up to 255 pixels, one end-of-line per row.
        std::vector<uint8_t> palette(256 * 4);
        // A grey ramp: index i shows as grey level i, and the fourth byte of each entry stays 0.
        for (int i = 0; i < 256; ++i) palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
        std::vector<uint8_t> rle;
        for (int y = 0; y < kHeight; ++y) {
            int x = 0;
            while (x < kWidth) {
                // The value is constant over blocks of 40 x 25 pixels. Neighbouring blocks in a
                // row differ by 7, so runs end at 40: a row is 150 runs, or 300 bytes, plus 2 for
                // its end marker.
                const auto value = static_cast<uint8_t>(((x / 40) * 7 + (y / 25) * 13) & 0xFF);
                int run = 1;
                while (x + run < kWidth && run < 255 &&
                       static_cast<uint8_t>((((x + run) / 40) * 7 + (y / 25) * 13) & 0xFF) == value)
                    ++run;
                // A run is a count byte and an index byte. The count is at least 1, which matters
                // because a count of 0 introduces an escape code.
                rle.push_back(static_cast<uint8_t>(run));
                rle.push_back(value);
                x += run;
            }
            rle.push_back(0);
            rle.push_back(0);
        }
        // The escape 0, 1 ends the bitmap, after the 0, 0 that closed the last row.
        rle.push_back(0);
        rle.push_back(1);
        // The header can only be built now, since it records the length of the finished run data.
        std::vector<uint8_t> file = fileHeader(infoHeader(8, 1, 256), palette.size(), rle.size());
        file.insert(file.end(), palette.begin(), palette.end());
        file.insert(file.end(), rle.begin(), rle.end());
        fx.rle8 = fx.folder + "/rle8.bmp";
        WriteBenchFile(fx.rle8, file);

        // 16 bits, 5-6-5 masks behind the 40-byte header.
        const size_t rowBytes = static_cast<size_t>(ZuGrim::CalcRowBytes(16, kWidth));
        std::vector<uint8_t> masks(12);
        StoreLE32(masks.data(), 0xF800u);
        StoreLE32(masks.data() + 4, 0x07E0u);
        StoreLE32(masks.data() + 8, 0x001Fu);
        // The masks are passed as the palette size, so the pixel offset skips them: 54 + 12 = 66.
        file = fileHeader(infoHeader(16, 3, 0), masks.size(), rowBytes * kHeight);
        file.insert(file.end(), masks.begin(), masks.end());
        const size_t rowsAt = file.size();
        // The new bytes are zero, so any padding at the end of a row is zero too.
        file.resize(rowsAt + rowBytes * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Packs 8-bit samples by dropping low bits: red 200, green 100, blue 50 become 25,
                // 25 and 6, which gives 0xCB26.
                const uint16_t w = static_cast<uint16_t>((photoSample(x, y, 2, noise) >> 3) << 11 |
                                                         (photoSample(x, y, 1, noise) >> 2) << 5 |
                                                         (photoSample(x, y, 0, noise) >> 3));
                StoreLE16(file.data() + rowsAt + y * rowBytes + 2 * x, w);
            }
        fx.rgb565 = fx.folder + "/rgb565.bmp";
        WriteBenchFile(fx.rgb565, file);
        return fx;
    }();
    return f;
}

// The path is resolved before the loop, so building the fixture is not timed. A new image per
// iteration makes allocating and releasing the picture part of the result.
void decode(benchmark::State& state, const std::string& (*path)()) {
    const std::u16string name = Utf8ToUtf16(path());
    int64_t bytes = 0;
    for (auto _ : state) {
        ZuGrim image(kFormatBmp);
        if (!image.Load(name, kFormatBmp)) state.SkipWithError("decode failed");
        bytes += image.GetBlockSize();
    }
    state.SetBytesProcessed(bytes);
}

// What any reader pays at least: the file's size, one buffer of that size (left
// unfilled, as the decoder's picture is) and one fread into it.
void plainRead(benchmark::State& state, const std::string& (*path)()) {
    int64_t bytes = 0;
    for (auto _ : state) {
        FileStream f = OpenFile(path(), "rb");
        struct stat st {};
        if (!f || fstat(fileno(f.Get()), &st) != 0) {
            state.SkipWithError("cannot read the fixture");
            // SkipWithError only marks the run as failed. Without the break, the body would go on
            // with a missing file or an unset size.
            break;
        }
        const size_t size = static_cast<size_t>(st.st_size);
        // A plain new leaves the bytes uninitialised, where make_unique would first write zeros
        // over the whole buffer.
        std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
        if (std::fread(data.get(), 1, size, f.Get()) != size) state.SkipWithError("short read");
        f.Reset();
        benchmark::DoNotOptimize(data.get());
        bytes += static_cast<int64_t>(size);
    }
    state.SetBytesProcessed(bytes);
}

// The time includes starting the process and producing the PPM output, which goes to /dev/null.
void graphicsMagick(benchmark::State& state, const std::string& (*path)()) {
    const std::string command = "gm convert " + path() + " ppm:/dev/null";
    for (auto _ : state)
        if (!RunQuietly(command)) state.SkipWithError("gm is not installed");
}

const std::string& rgb24() { return fixture().rgb24; }
const std::string& rle8() { return fixture().rle8; }
const std::string& rgb565() { return fixture().rgb565; }

void BM_Encode24(benchmark::State& state) {
    // Loaded once outside the loop, so only saving is timed; each iteration replaces the same
    // target file.
    ZuGrim image(kFormatBmp);
    if (!image.Load(Utf8ToUtf16(rgb24()), kFormatBmp)) {
        state.SkipWithError("cannot read the fixture");
        return;
    }
    const std::u16string target = Utf8ToUtf16(fixture().folder + "/saved.bmp");
    for (auto _ : state)
        if (!image.Save(target, kFormatBmp)) state.SkipWithError("save failed");
    state.SetBytesProcessed(state.iterations() * image.GetBlockSize());
}

// What a durable write of the same bytes costs at least: write, sync, close.
void BM_PlainWrite24(benchmark::State& state) {
    const auto data = ReadFileBytes(rgb24());
    const std::string target = fixture().folder + "/plain.bmp";
    for (auto _ : state) {
        FileStream f = OpenFile(target, "wb");
        std::fwrite(data.data(), 1, data.size(), f.Get());
        // The flush must come before the sync: fdatasync only covers data the kernel already has,
        // not what stdio still buffers.
        std::fflush(f.Get());
        fdatasync(fileno(f.Get()));
        f.Reset();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

} // namespace

// Real time is needed because neither the work of a child process nor the wait for the disk shows
// in this thread's CPU time.
BENCHMARK_CAPTURE(decode, rgb24, rgb24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(plainRead, rgb24, rgb24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(graphicsMagick, rgb24, rgb24)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(decode, rle8, rle8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(plainRead, rle8, rle8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(graphicsMagick, rle8, rle8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(decode, rgb565, rgb565)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(plainRead, rgb565, rgb565)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(graphicsMagick, rgb565, rgb565)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Encode24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite24)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(fixture().folder);
    return 0;
}
