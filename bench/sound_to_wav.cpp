// A three-minute stereo MP3 decoded into a 16-bit WAV, beside the ffmpeg command doing the
// same. Goal: within 1.2 times ffmpeg's time.
#include "platform/media/MediaJobs.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Times two decoders on one generated MP3, which is made on first use and shared. Both benchmarks
// skip when it could not be made, and each writes its own WAV beside it.
struct Sound {
    BenchFolder folder;
    std::string path;
    bool made = false;
};

Sound& sound() {
    static Sound s;
    // Only success is remembered: after a failed encode the next call tries again.
    if (!s.made && RunQuietly("command -v ffmpeg")) {
        s.folder.Make("bench_sound_to_wav");
        s.path = (s.folder.dir / "music.mp3").string();
        // The bar separates the left and right channels, 440 Hz and 659 Hz with a little noise.
        // 180 s at 44100 Hz is 7,938,000 samples per channel.
        s.made = RunQuietly("ffmpeg -v error -y -f lavfi -i "
                            "\"aevalsrc=0.3*sin(440*2*PI*t)+0.05*random(0)|0.3*sin(659*2*PI*t)+0."
                            "05*random(1):s=44100\" "
                            "-t 180 -c:a libmp3lame -b:a 192k " +
                            s.path);
    }
    return s;
}

void BM_ConvertSoundToWav(benchmark::State& state) {
    Sound& s = sound();
    if (!s.made) {
        state.SkipWithError("no MP3 (ffmpeg or its MP3 encoder missing)");
        return;
    }
    const std::string out = (s.folder.dir / "ours.wav").string();
    for (auto _ : state) {
        JobControl control;
        if (ConvertSoundToWav(s.path, out, control) != JobResult::kDone)
            state.SkipWithError("conversion failed");
    }
}

void BM_FfmpegCommand(benchmark::State& state) {
    Sound& s = sound();
    if (!s.made) {
        state.SkipWithError("no MP3 (ffmpeg or its MP3 encoder missing)");
        return;
    }
    // The -y lets later passes overwrite the WAV of the first.
    const std::string command = "ffmpeg -v error -y -i " + s.path + " -c:a pcm_s16le " +
                                (s.folder.dir / "theirs.wav").string();
    for (auto _ : state)
        if (!RunQuietly(command)) state.SkipWithError("ffmpeg failed");
}

} // namespace

BENCHMARK(BM_ConvertSoundToWav)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Wall time is needed because ffmpeg works in a child process, whose CPU time is not counted in
// this one.
BENCHMARK(BM_FfmpegCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
