// 300 frames grabbed 0.0334 s apart from a 1366 x 768 movie with a key frame every 250
// frames, beside the ffmpeg command giving the same frames (-vf fps=30000/1001,scale) as
// BGR24. Goal: within 1.3 times ffmpeg's time.
#include "platform/media/MediaDetector.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Times grabbing a run of frames through the detector against one ffmpeg command that decodes,
// scales and discards as many. Both use the same generated movie, fetched before the timing loop,
// and skip themselves if it could not be made.
constexpr int kGrabs = 300;
constexpr int kWidth = 1366;
constexpr int kHeight = 768;

BenchMovie& movie() {
    static BenchMovie m;
    m.Make("bench_movie_grab", 250);
    return m;
}

void BM_MediaDetector(benchmark::State& state) {
    BenchMovie& m = movie();
    if (!m.made) {
        state.SkipWithError("no movie (ffmpeg missing)");
        return;
    }
    std::vector<uint8_t> block;
    for (auto _ : state) {
        // A new detector for each pass keeps the cost of opening the movie in the figure, as it is
        // in ffmpeg's.
        MediaDetector detector;
        if (!detector.Open(m.path)) state.SkipWithError("open failed");
        // The last grab is at 299 * 0.0334 = 9.9866 s, so the movie must reach that far.
        for (int k = 0; k < kGrabs; ++k)
            if (!detector.GetBitmapBits(k * 0.0334, kWidth, kHeight, block))
                state.SkipWithError("grab failed");
    }
    state.SetItemsProcessed(state.iterations() * kGrabs);
}

void BM_FfmpegCommand(benchmark::State& state) {
    BenchMovie& m = movie();
    if (!m.made) {
        state.SkipWithError("no movie (ffmpeg missing)");
        return;
    }
    // The size and frame count are written out in the text and must be changed together with
    // kWidth, kHeight and kGrabs.
    const std::string command = "ffmpeg -v error -y -i " + m.path +
                                " -vf fps=30000/1001,scale=1366:768 -frames:v 300 -pix_fmt bgr24 "
                                "-f rawvideo /dev/null";
    for (auto _ : state)
        if (!RunQuietly(command)) state.SkipWithError("ffmpeg failed");
    state.SetItemsProcessed(state.iterations() * kGrabs);
}

} // namespace

BENCHMARK(BM_MediaDetector)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
