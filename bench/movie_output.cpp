// A slide show of ten 3000 x 2000 JPEGs with the transitions "F" and "B" and the default
// hold, at 320 x 240 and at 1366 x 768: the whole run, and by phase (the picture's resize,
// its JPEG round trip, composing a fade, zoom or caption frame, encoding a frame), beside
// one ffmpeg command making the same slide show from the same files, and one encoding as
// many raw frames with the writer's settings. Goals: the whole run within 1.5 times the
// ffmpeg slide show's time; composing a frame within 20 % of encoding it.
#include "MovieTestHost.h"

#include "document/VemoDoc.h"
#include "image/ZuGrim.h"
#include "movie/BannerPictures.h"
#include "movie/Captions.h"
#include "movie/MovieOutput.h"
#include "movie/SlideTransitions.h"
#include "platform/Locations.h"
#include "platform/Utf.h"
#include "platform/media/AviWriter.h"

#include "bench/BenchSupport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The run's working copy, written at once as the frame's stand-ins run the long work.
bool saveWorkingCopy(CVemoDoc& doc, const std::u16string& path) {
    bool saved = false;
    doc.SaveWorkingCopyAsLongWork(path, [&saved](bool made) { saved = made; });
    return saved;
}

constexpr int kPictures = 10;
constexpr int kPictureWidth = 3000;
constexpr int kPictureHeight = 2000;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_movie_output";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

using QuietHost = FakeOutputHost;

struct Pictures {
    BenchFolder folder;
    std::vector<std::u16string> paths;
};

// Photographs of grain and gradients, made once.
Pictures& pictures() {
    static Pictures p;
    if (!p.paths.empty()) return p;
    p.folder.Make("bench_movie_output");
    qputenv("BRISCA_HOME", QByteArray::fromStdString(p.folder.dir.string()));
    Locations::RemoveTempFolder();
    for (int i = 0; i < kPictures; ++i) {
        ZuGrim image(0);
        if (!image.Create(kPictureWidth, kPictureHeight, 24, 0)) std::abort();
        const int row = ZuGrim::CalcRowBytes(24, kPictureWidth);
        for (int y = 0; y < kPictureHeight; ++y) {
            uint8_t* q = image.GetPixelBits() + int64_t(y) * row;
            for (int x = 0; x < kPictureWidth; ++x, q += 3) {
                const uint32_t n = HashNoise(uint32_t(x), uint32_t(y + i * 7919)) & 31;
                q[0] = uint8_t(x / 12 + n + i * 20);
                q[1] = uint8_t(y / 8 + n);
                q[2] = uint8_t((x + y) / 20 - n);
            }
        }
        const std::string path = (p.folder.dir / ("photo" + std::to_string(i) + ".jpg")).string();
        if (!image.Save(Utf8ToUtf16(path), 0)) std::abort();
        p.paths.push_back(Utf8ToUtf16(path));
    }
    return p;
}

MovieOutputJob slideShowJob(const std::string& output) {
    MovieOutputJob job;
    const std::vector<std::u16string>& paths = pictures().paths;
    for (size_t i = 0; i < paths.size(); ++i)
        job.m_slides.push_back({paths[i], i % 2 ? u"B" : u"F"});
    job.m_editOutputName = Utf8ToUtf16(output);
    return job;
}

// The default hold: 20 steps of 4 frames.
constexpr int kHoldFrames = 20 * 4;

// Frames of the transition into picture i (none before the first): a zoom (46 + 1) or a
// fade (101 + 1), the last frame being the new slide.
int transitionFrames(int i) {
    if (i <= 0 || i >= kPictures) return 0;
    return i % 2 ? 47 : 102;
}

// Frames a run writes: the hold of every picture and the transition before it.
int slideShowFrames() {
    int frames = 0;
    for (int i = 0; i < kPictures; ++i)
        frames += transitionFrames(i) + kHoldFrames;
    return frames;
}

void BM_SlideShowRun(benchmark::State& state) {
    application();
    Pictures& p = pictures();
    QuietHost host;
    host.frame.m_nMovieWidth = int(state.range(0));
    host.frame.m_nMovieHeight = int(state.range(1));
    const std::string out = (p.folder.dir / "abs.mpg").string();
    int frames = 0;
    for (auto _ : state) {
        std::optional<bool> result;
        MovieOutputRun run(host, slideShowJob(out), [&](bool ok) { result = ok; });
        run.Start();
        while (!result)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!*result) state.SkipWithError("the run failed");
        frames = run.FramesWritten();
    }
    state.counters["frames"] = frames;
    // A folder named here keeps each size's movie, to compare the frames of two builds.
    if (const char* keep = std::getenv("BRISCA_BENCH_KEEP_MOVIES")) {
        std::string name = "slide_show_";
        name.append(std::to_string(host.frame.m_nMovieWidth)).append(".avi");
        std::error_code ignored;
        std::filesystem::copy_file(out, std::filesystem::path(keep) / name,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
}

// Opening a picture as a document and resizing it to the frame.
void BM_SlideResize(benchmark::State& state) {
    Pictures& p = pictures();
    QuietHost host;
    const int W = int(state.range(0)), H = int(state.range(1));
    for (auto _ : state) {
        CVemoDoc* doc = host.OpenPictureDocument(p.paths[0], nullptr);
        if (!doc || !doc->ResizeImage(W, H)) state.SkipWithError("resize failed");
        host.CloseDocument(doc);
    }
}

// The resize alone, of a freshly opened picture each time.
void BM_SlideResizeAlone(benchmark::State& state) {
    Pictures& p = pictures();
    QuietHost host;
    const int W = int(state.range(0)), H = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        CVemoDoc* doc = host.OpenPictureDocument(p.paths[0], nullptr);
        state.ResumeTiming();
        if (!doc || !doc->ResizeImage(W, H)) state.SkipWithError("resize failed");
        state.PauseTiming();
        host.CloseDocument(doc);
        state.ResumeTiming();
    }
}

// The open alone (the JPEG decode and the document's layers), the larger part of the above.
void BM_SlideOpen(benchmark::State& state) {
    Pictures& p = pictures();
    QuietHost host;
    for (auto _ : state) {
        CVemoDoc* doc = host.OpenPictureDocument(p.paths[0], nullptr);
        if (!doc) state.SkipWithError("open failed");
        host.CloseDocument(doc);
    }
}

// The resized slide saved as the run's working JPEG and read back as 24 bits.
void BM_SlideJpegRoundTrip(benchmark::State& state) {
    Pictures& p = pictures();
    QuietHost host;
    const int W = int(state.range(0)), H = int(state.range(1));
    CVemoDoc* doc = host.OpenPictureDocument(p.paths[0], nullptr);
    doc->ResizeImage(W, H);
    const std::u16string jpeg = Utf8ToUtf16((p.folder.dir / "slide.jpg").string());
    Picture24 back;
    for (auto _ : state) {
        if (!saveWorkingCopy(*doc, jpeg) || !LoadImageFile24(jpeg, back))
            state.SkipWithError("failed");
    }
    host.CloseDocument(doc);
}

// Keeps nothing: the compose cost alone.
class NullSink : public FrameSink {
public:
    bool AppendFrame(bool, int, int, const uint8_t*) override { return true; }
};

std::vector<uint8_t> patternFrame(int W, int H, int seed) {
    std::vector<uint8_t> f(size_t(RowBytes24(W) * H));
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = uint8_t(HashNoise(uint32_t(i), uint32_t(seed)));
    return f;
}

// Per frame of a fade ("F", 102 frames) or a zoom ("B", 47 frames).
void BM_ComposeTransition(benchmark::State& state, const char16_t* code, int frames) {
    const int W = int(state.range(0)), H = int(state.range(1));
    std::vector<uint8_t> previous = patternFrame(W, H, 1), current = patternFrame(W, H, 2);
    TransitionFrame f{W, H, int(RowBytes24(W)), H, 0, 4};
    NullSink sink;
    for (auto _ : state)
        RenderTransition(sink, nullptr, code, current.data(), previous.data(), f, -1, u"");
    state.SetItemsProcessed(state.iterations() * frames);
}
void BM_ComposeFade(benchmark::State& state) {
    BM_ComposeTransition(state, u"F", 102);
}
void BM_ComposeZoom(benchmark::State& state) {
    BM_ComposeTransition(state, u"B", 47);
}

// One frame's caption blend at full strength over the whole band.
void BM_ComposeCaption(benchmark::State& state) {
    const int W = int(state.range(0)), H = int(state.range(1));
    std::vector<uint8_t> frame = patternFrame(W, H, 3);
    CaptionState s;
    s.mask.resize(size_t(3 * W * H));
    for (size_t i = 0; i < s.mask.size(); ++i)
        s.mask[i] = (i / 7) % 3 ? 0 : 255;
    s.motion = 2;
    s.frames = 100;
    s.j = 50;
    for (auto _ : state) {
        BlendCaption(s, frame.data(), W, H);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Encoding one frame by the writer.
void BM_EncodeFrame(benchmark::State& state) {
    Pictures& p = pictures();
    QuietHost host;
    const int W = int(state.range(0)), H = int(state.range(1));
    std::vector<uint8_t> frame = patternFrame(W, H, 4);
    const std::string out = (p.folder.dir / "encode.avi").string();
    auto writer = std::make_unique<CAviWriter>(out, FourCc('X', 'V', 'I', 'D'), host);
    for (auto _ : state) {
        frame[size_t(state.iterations()) % frame.size()] ^= 0x55; // never the same frame twice
        if (writer->AppendFrame(false, W, H, frame.data(), 24) != kAviOk)
            state.SkipWithError("append failed");
    }
    writer->Finish();
    state.SetItemsProcessed(state.iterations());
}

// ffmpeg encoding as many raw frames as the run writes, with the writer's settings.
void BM_FfmpegCommand(benchmark::State& state) {
    if (!RunQuietly("command -v ffmpeg")) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    Pictures& p = pictures();
    const int W = int(state.range(0)), H = int(state.range(1));
    constexpr int kDistinct = 30;
    const std::string raw = (p.folder.dir / "frames.bgr").string();
    std::vector<uint8_t> bytes;
    for (int k = 0; k < kDistinct; ++k) {
        std::vector<uint8_t> f = patternFrame(W, H, k);
        // The raw frames are unpadded rows.
        for (int y = 0; y < H; ++y) {
            const uint8_t* r = f.data() + int64_t(y) * RowBytes24(W);
            bytes.insert(bytes.end(), r, r + 3 * W);
        }
    }
    WriteBenchFile(raw, bytes);
    const int frames = slideShowFrames();
    std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s ";
    command.append(std::to_string(W)).append("x").append(std::to_string(H));
    command.append(" -r 30000/1001 -stream_loop -1 -i ").append(raw);
    command.append(" -frames:v ").append(std::to_string(frames));
    command.append(" -c:v mpeg4 -vtag XVID -g 1 -q:v 3 ");
    command.append((p.folder.dir / "theirs.avi").string());
    for (auto _ : state)
        if (!RunQuietly(command)) state.SkipWithError("ffmpeg failed");
    state.counters["frames"] = frames;
}

// Seconds of a number of frames at 30000/1001, as ffmpeg's duration options read them.
std::string frameSeconds(int frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", frames * 1001.0 / 30000.0);
    return text;
}

// ffmpeg doing the run's work in one command: each JPEG decoded once, scaled to the frame,
// held and joined to the next by an xfade of the run's frame counts ("fade", and "zoomin"
// for the zoom), every frame encoded with the writer's settings. Unlike the run it blends
// in YUV and does not pass the resized slide through a JPEG file; its zoom is its own.
void BM_FfmpegSlideShow(benchmark::State& state) {
    if (!RunQuietly("command -v ffmpeg")) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    Pictures& p = pictures();
    const int W = int(state.range(0)), H = int(state.range(1));
    const std::string size = std::to_string(W) + ":" + std::to_string(H);
    const std::string rate = "30000/1001";
    std::string command = "ffmpeg -v error -y";
    for (const std::u16string& path : p.paths)
        command.append(" -framerate ").append(rate).append(" -i ").append(Utf16ToUtf8(path));
    // A picture's stream covers the transitions on both sides of its hold; xfade leaves a
    // gap in the times after a transition, so they are counted again from 0 before the
    // next offset, which is a frame index.
    const std::string restamp = "setpts=N/(" + rate + ")/TB";
    std::string graph;
    for (int i = 0; i < kPictures; ++i) {
        const int frames = transitionFrames(i) + kHoldFrames + transitionFrames(i + 1);
        graph.append("[").append(std::to_string(i)).append(":v]scale=").append(size);
        graph.append(",format=yuv420p,loop=loop=").append(std::to_string(frames - 1));
        graph.append(":size=1,").append(restamp).append("[s").append(std::to_string(i));
        graph.append("];");
    }
    std::string joined = "[s0]";
    int length = kHoldFrames + transitionFrames(1);
    for (int i = 1; i < kPictures; ++i) {
        const int t = transitionFrames(i);
        graph.append(joined).append("[s").append(std::to_string(i)).append("]xfade=transition=");
        graph.append(i % 2 ? "zoomin" : "fade").append(":duration=").append(frameSeconds(t));
        graph.append(":offset=").append(frameSeconds(length - t)).append(",").append(restamp);
        joined = "[x" + std::to_string(i) + "]";
        graph.append(joined).append(i + 1 < kPictures ? ";" : "");
        length += kHoldFrames + transitionFrames(i + 1);
    }
    command.append(" -filter_complex \"").append(graph).append("\" -map \"").append(joined);
    command.append("\" -c:v mpeg4 -vtag XVID -g 1 -q:v 3 ");
    const std::string out = (p.folder.dir / "theirs_slides.avi").string();
    command.append(out);
    for (auto _ : state)
        if (!RunQuietly(command)) state.SkipWithError("ffmpeg failed");
    state.counters["frames"] = slideShowFrames();
    if (const char* keep = std::getenv("BRISCA_BENCH_KEEP_MOVIES")) {
        const std::string name = "slide_show_ffmpeg_" + std::to_string(W) + ".avi";
        std::error_code ignored;
        std::filesystem::copy_file(out, std::filesystem::path(keep) / name,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
}

} // namespace

#define SIZES ->Args({320, 240})->Args({1366, 768})->Unit(benchmark::kMillisecond)->UseRealTime()

BENCHMARK(BM_SlideShowRun) SIZES->Iterations(1);
BENCHMARK(BM_FfmpegCommand) SIZES->Iterations(1);
BENCHMARK(BM_FfmpegSlideShow) SIZES->Iterations(1);
BENCHMARK(BM_SlideResize) SIZES->Iterations(3);
BENCHMARK(BM_SlideResizeAlone) SIZES->Iterations(3);
BENCHMARK(BM_SlideOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SlideJpegRoundTrip) SIZES->Iterations(5);
BENCHMARK(BM_ComposeFade) SIZES;
BENCHMARK(BM_ComposeZoom) SIZES;
BENCHMARK(BM_ComposeCaption) SIZES;
BENCHMARK(BM_EncodeFrame) SIZES;

BENCHMARK_MAIN();
