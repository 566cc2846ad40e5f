// The player's picture path: 300 frames of a 1366 x 768 XVID movie decoded and converted
// into QImages of Format_RGB32, beside the ffmpeg command that decodes the same frames to
// BGRA (-pix_fmt bgra -f rawvideo). Goals: within 1.3 times ffmpeg's time, and under 10 ms
// a frame (a frame lasts 33 ms).
#include "platform/media/MediaPlayback.h"

#include "bench/BenchSupport.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kFrames = 300;
constexpr int kWidth = 1366;
constexpr int kHeight = 768;

BenchMovie& movie() {
    static BenchMovie m;
    m.Make("bench_player_decode", 12);
    return m;
}

void BM_PlayerDecode(benchmark::State& state) {
    BenchMovie& m = movie();
    if (!m.made) {
        state.SkipWithError("no movie (ffmpeg missing)");
        return;
    }
    for (auto _ : state) {
        MediaPlayback playback;
        if (playback.Open(m.path, 44100) != 0) state.SkipWithError("open failed");
        QImage picture;
        for (int k = 0; k < kFrames; ++k) {
            if (!playback.AdvanceTo((k + 0.5) * 1001.0 / 30000, 1))
                state.SkipWithError("decode failed");
            const int w = playback.PictureWidth();
            const int h = playback.PictureHeight();
            if (picture.width() != w || picture.height() != h)
                picture = QImage(w, h, QImage::Format_RGB32);
            if (!playback.ConvertPicture(picture.bits(), picture.bytesPerLine(), w, h))
                state.SkipWithError("convert failed");
            benchmark::DoNotOptimize(picture.constBits());
        }
        if (picture.width() != kWidth || picture.height() != kHeight)
            state.SkipWithError("wrong size");
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_FfmpegCommand(benchmark::State& state) {
    BenchMovie& m = movie();
    if (!m.made) {
        state.SkipWithError("no movie (ffmpeg missing)");
        return;
    }
    std::string command = "ffmpeg -v error -i ";
    command.append(m.path).append(" -frames:v 300 -pix_fmt bgra -f rawvideo -");
    for (auto _ : state)
        if (!RunQuietly(command)) state.SkipWithError("ffmpeg failed");
    state.SetItemsProcessed(state.iterations() * kFrames);
}

} // namespace

BENCHMARK(BM_PlayerDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
