// The movie writer's 300 frames at 320 x 240 and at 1366 x 768, beside the ffmpeg command
// encoding the same frames from raw BGR24 with the same settings (MPEG-4 tagged XVID, every
// frame a key frame, quantiser 3). Goal: within 1.15 times ffmpeg's time.
#include "platform/Prompter.h"
#include "platform/media/AviWriter.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Times the movie writer against an ffmpeg process on identical pictures. The first request for a
// size builds its frames in memory with padded rows for the writer, and in a raw file without
// padding for ffmpeg. Both benchmarks fetch them before their timing loop, so generating them is
// not measured.
constexpr int kFrames = 300;
// Must divide kFrames exactly, since ffmpeg can only repeat the whole raw file.
constexpr int kDistinct = 30; // the raw file for ffmpeg holds these, looped

// Serves as both the writer's host and its prompter, and answers every message with OK so that no
// run waits for a user.
class QuietHost : public AviWriterHost, public Prompter {
public:
    bool IsRotateChecked() const override { return false; }
    void ClearLog() override {}
    Prompter& GetPrompter() override { return *this; }
    void DownloadCodec() override {}
    Answer ShowMessage(std::u16string_view, Buttons) override { return kAnswerOk; }
};

// Moving gradients with some detail, frame k of a short loop; rows padded as the writer takes.
std::vector<uint8_t> frameBits(int width, int height, int k, bool padded) {
    const int64_t row = padded ? RowBytes24(width) : int64_t(width) * 3;
    std::vector<uint8_t> bits(size_t(row * height));
    for (int y = 0; y < height; ++y) {
        uint8_t* p = bits.data() + y * row;
        for (int x = 0; x < width; ++x, p += 3) {
            // The casts wrap modulo 256, so y = 0 with k = 1 gives 255 in the second byte.
            p[0] = uint8_t(x + k * 3);
            p[1] = uint8_t(y * 2 - k);
            // A 16-pixel checkerboard that flips with each k, plus fine detail: x = 16, y = 0, k =
            // 0 gives 120 + 16 = 136. The largest sum is 183, so this byte never wraps.
            p[2] = uint8_t(((x / 16 + y / 16 + k) & 1) * 120 + (x ^ y) % 64);
        }
    }
    return bits;
}

struct Frames {
    int width, height;
    std::vector<std::vector<uint8_t>> bits;
    BenchFolder folder;
    std::string raw;
};

Frames& frames(int width, int height) {
    // Static, so both benchmarks share one set per size. Any width other than 320 selects the wide
    // set.
    static Frames small{320, 240, {}, {}, {}};
    static Frames wide{1366, 768, {}, {}, {}};
    Frames& f = width == 320 ? small : wide;
    if (f.bits.empty()) {
        f.folder.Make("bench_movie_encode");
        f.raw = (f.folder.dir / "frames.bgr").string();
        std::vector<uint8_t> raw;
        for (int k = 0; k < kDistinct; ++k) {
            f.bits.push_back(frameBits(width, height, k, true));
            const std::vector<uint8_t> plain = frameBits(width, height, k, false);
            raw.insert(raw.end(), plain.begin(), plain.end());
        }
        WriteBenchFile(f.raw, raw);
    }
    return f;
}

void BM_AviWriter(benchmark::State& state) {
    Frames& f = frames(int(state.range(0)), int(state.range(1)));
    const std::string out = (f.folder.dir / "ours.avi").string();
    QuietHost host;
    for (auto _ : state) {
        // Built inside the loop so that opening and finishing the movie count, as they do in
        // ffmpeg's time.
        CAviWriter writer(out, FourCc('X', 'V', 'I', 'D'), host);
        for (int k = 0; k < kFrames; ++k)
            if (writer.AppendFrame(false, f.width, f.height, f.bits[k % kDistinct].data(), 24) !=
                kAviOk)
                state.SkipWithError("append failed");
        if (!writer.Finish()) state.SkipWithError("finish failed");
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_FfmpegCommand(benchmark::State& state) {
    if (!RunQuietly("command -v ffmpeg")) {
        state.SkipWithError("ffmpeg is not installed");
        // SkipWithError does not leave the function, so the return is needed to avoid building
        // frames for nothing.
        return;
    }
    Frames& f = frames(int(state.range(0)), int(state.range(1)));
    // The option counts repeats after the first pass: 300 / 30 - 1 = 9 repeats give 300 frames.
    const std::string command =
        "ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s " + std::to_string(f.width) + "x" +
        std::to_string(f.height) + " -r 30000/1001 -stream_loop " +
        std::to_string(kFrames / kDistinct - 1) + " -i " + f.raw +
        " -c:v mpeg4 -vtag XVID -g 1 -q:v 3 " + (f.folder.dir / "theirs.avi").string();
    for (auto _ : state)
        if (!RunQuietly(command)) state.SkipWithError("ffmpeg failed");
    state.SetItemsProcessed(state.iterations() * kFrames);
}

} // namespace

// Wall-clock time is used because ffmpeg works in a child process, whose CPU time would not show
// in this one's.
BENCHMARK(BM_AviWriter)
    ->Args({320, 240})
    ->Args({1366, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_FfmpegCommand)
    ->Args({320, 240})
    ->Args({1366, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK_MAIN();
