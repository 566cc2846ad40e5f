// 300 frames grabbed 0.0334 s apart from a 1366 x 768 movie with a key frame every 250
// frames, beside the ffmpeg command giving the same frames (-vf fps=30000/1001,scale) as
// BGR24. Goal: within 1.3 times ffmpeg's time.
#include "platform/media/MediaDetector.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kGrabs = 300;
constexpr int kWidth = 1366;
constexpr int kHeight = 768;

struct Movie {
    BenchFolder folder;
    std::string path;
    bool made = false;
};

Movie& movie() {
    static Movie m;
    if (!m.made && RunQuietly("command -v ffmpeg")) {
        m.folder.Make("bench_movie_grab");
        m.path = (m.folder.dir / "movie.avi").string();
        m.made = RunQuietly("ffmpeg -v error -y -f lavfi -i testsrc2=size=1366x768:rate=30000/1001 "
                            "-t 10.2 -c:v mpeg4 -vtag XVID -g 250 -q:v 3 " +
                            m.path);
    }
    return m;
}

void BM_MediaDetector(benchmark::State& state) {
    Movie& m = movie();
    if (!m.made) {
        state.SkipWithError("no movie (ffmpeg missing)");
        return;
    }
    std::vector<uint8_t> block;
    for (auto _ : state) {
        MediaDetector detector;
        if (!detector.Open(m.path)) state.SkipWithError("open failed");
        for (int k = 0; k < kGrabs; ++k)
            if (!detector.GetBitmapBits(k * 0.0334, kWidth, kHeight, block))
                state.SkipWithError("grab failed");
    }
    state.SetItemsProcessed(state.iterations() * kGrabs);
}

void BM_FfmpegCommand(benchmark::State& state) {
    Movie& m = movie();
    if (!m.made) {
        state.SkipWithError("no movie (ffmpeg missing)");
        return;
    }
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
