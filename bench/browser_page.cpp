// One page of the thumbnail browser: the 12 thumbnails of 12 JPEG photos of 12 MP beside
// djpeg decoding the same files in the same run, and of 12 native files of 12 MP, whose
// thumbnails read only the sampled rows of the flat picture. The photos come twice: as our
// writer makes them (progressive, 4:4:4) and as a camera does (baseline, 4:2:0, by cjpeg),
// each decoded on one thread and on the browser's worker pool.
#include "shell/BrowserRules.h"

#include "NativeFixtures.h"
#include "bench/BenchSupport.h"
#include "document/VqdFormat.h"
#include "image/ImageState.h"
#include "image/LayerOrder.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Times how long a page of twelve thumbnails takes from JPEG and native files. The fixture paints
// twelve different photos, stores each in up to three forms and lists only the paths that were
// written. Each page function first checks that its list is full, so a missing tool or failed
// write leads to a skipped benchmark, not to a shorter page. The pages then run in sequence on the
// calling thread, through a ThumbnailPool, or as djpeg processes started from one shell command.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kPage = 12;

// Widens byte by byte without decoding UTF-8, so it suits ASCII paths only.
std::u16string wide(const std::string& path) {
    return std::u16string(path.begin(), path.end());
}

// The seed changes both the noise and the green ramp, so the twelve photos differ, yet each run
// paints the same ones.
void paintPhoto(ZuGrim& image, int seed) {
    uint32_t noise = 12345u + uint32_t(seed);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = image.GetPixelBits() + size_t(y) * size_t(ZuGrim::CalcRowBytes(24, kWidth));
        for (int x = 0; x < kWidth; ++x, p += 3) {
            noise = noise * 1664525u + 1013904223u;
            const int n = int((noise >> 24) & 15);
            // The byte conversion wraps: near the last row 254 + 15 is stored as 13. Likewise the
            // third channel at x = 0 with n = 15 gives -15, stored as 241.
            p[0] = uint8_t(255 * y / kHeight + n);
            p[1] = uint8_t((x / 7 + y / 5 + seed * 20) & 255);
            p[2] = uint8_t(255 * x / kWidth - n);
        }
    }
}

// The photo as the 32-bit composite a document saves with, bottom row first.
std::vector<uint8_t> compositeOf(const ZuGrim& photo) {
    // Four bytes per pixel need no row padding, so q runs straight through while p is set anew for
    // each row. The fourth byte makes every pixel opaque.
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    uint8_t* q = out.data();
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* p = photo.GetPixelBits() + size_t(y) * size_t(ZuGrim::CalcRowBytes(24, kWidth));
        for (int x = 0; x < kWidth; ++x, p += 3, q += 4) {
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            q[3] = 255;
        }
    }
    return out;
}

struct Fixture {
    BenchFolder folder;
    std::vector<std::string> jpegs;
    std::vector<std::string> natives;
    std::vector<std::string> baselines;
    bool haveDjpeg = false;

    // A step that fails leaves its list short or empty and reports nothing here; the size checks
    // in the benchmarks catch it.
    Fixture() {
        if (!folder.Make("bench_browser_page")) return;
        ZuGrim photo(kWidth, kHeight, 24, kFormatBmp);
        ImageState state;
        state.canvasWidth = kWidth;
        state.canvasHeight = kHeight;
        state.bitsPerPixel = 24;
        state.imageBytes = ZuGrim::CalcRowBytes(24, kWidth) * kHeight;
        // One small layer keeps the files at the flat picture's size.
        LayerStack::InitArgs layer;
        layer.slot = 0;
        layer.width = layer.height = 1;
        layer.canvasWidth = kWidth;
        layer.canvasHeight = kHeight;
        layer.kind = kLayerRaster;
        if (!LayerStack(state, 0).InitLayer(layer)) return;
        const bool haveCjpeg = RunQuietly("command -v cjpeg");
        state.layers[0].inUse = 1;
        LayerOrder::SetLinks(state.layers[0], {});
        for (int i = 0; i < kPage; ++i) {
            // The same image is repainted each round, so all files of round i must be written
            // before the next one starts.
            paintPhoto(photo, i);
            const std::string jpeg = (folder.dir / ("photo" + std::to_string(i) + ".jpg")).string();
            if (photo.Save(wide(jpeg), kFormatJpeg)) jpegs.push_back(jpeg);
            const std::string native =
                (folder.dir / ("photo" + std::to_string(i) + ".vqd")).string();
            if (WriteVqdAt(wide(native), state, 0, 0, compositeOf(photo)) == VqdStatus::kOk)
                natives.push_back(native);
            if (haveCjpeg) {
                const std::string ppm = (folder.dir / "photo.ppm").string();
                const std::string baseline =
                    (folder.dir / ("camera" + std::to_string(i) + ".jpg")).string();
                std::vector<uint8_t> bytes;
                const std::string head =
                    "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
                bytes.assign(head.begin(), head.end());
                // PPM wants RGB rows from the top, while the photo is held from the bottom row up,
                // so the raw bits cannot be appended as they are.
                const std::vector<uint8_t> rgb = TopDownRgb(
                    photo.GetPixelBits(), ZuGrim::CalcRowBytes(24, kWidth), kWidth, kHeight);
                bytes.insert(bytes.end(), rgb.begin(), rgb.end());
                std::string command = "cjpeg -quality 92 -sample 2x2 -outfile ";
                command.append(baseline).append(" ").append(ppm);
                // The order of the two conditions matters: photo.ppm is reused each round, and
                // cjpeg must not run on it when writing this round's photo failed.
                if (WriteBenchFile(ppm, bytes) && RunQuietly(command))
                    baselines.push_back(baseline);
            }
        }
        haveDjpeg = RunQuietly("command -v djpeg");
    }
};

// The files are made on the first call. The benchmarks make that call before their timing loops,
// so the cost stays out of the results.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// One iteration is the whole page, so the reported time is for twelve thumbnails, not for one.
void pageOf(benchmark::State& state, const std::vector<std::string>& paths) {
    if (paths.size() != kPage) {
        state.SkipWithError("no photos");
        return;
    }
    for (auto _ : state)
        for (const std::string& path : paths) {
            ThumbnailPixels pixels;
            int width = 0, height = 0;
            if (!LoadPictureThumbnail(wide(path), pixels, width, height))
                state.SkipWithError("thumbnail failed");
            benchmark::DoNotOptimize(pixels.pixels.data());
        }
}

// The page as the browser makes it: the cells queued on its worker pool, timed until the
// last has arrived. The pool lives across pages, as it does for the browser's window.
void pooledPageOf(benchmark::State& state, const std::vector<std::string>& paths) {
    if (paths.size() != kPage) {
        state.SkipWithError("no photos");
        return;
    }
    std::mutex mutex;
    std::condition_variable arrived;
    int done = 0, failed = 0;
    // The pool is declared after the mutex, the condition and the counters its callback refers to.
    // It is therefore destroyed first, while they still exist.
    ThumbnailPool pool([&](ThumbnailResult&& result) {
        const std::lock_guard<std::mutex> lock(mutex);
        // A failed thumbnail counts as done as well; otherwise the wait below would never reach
        // twelve. Failures add up over all pages and are reported after the loop.
        ++done;
        failed += result.ok ? 0 : 1;
        arrived.notify_one();
    });
    state.counters["threads"] = pool.Threads();
    uint64_t page = 0;
    for (auto _ : state) {
        std::vector<ThumbnailJob> jobs;
        ++page;
        for (size_t i = 0; i < paths.size(); ++i)
            jobs.push_back({page, int(i), wide(paths[i])});
        std::unique_lock<std::mutex> lock(mutex);
        // The reset must come before the jobs are queued: a result counted earlier would be wiped
        // out and the wait would never end. The lock is released around Queue so that callbacks
        // can take the mutex meanwhile.
        done = 0;
        lock.unlock();
        pool.Queue(std::move(jobs));
        lock.lock();
        // The predicate covers wake-ups for earlier cells, spurious ones, and the case where all
        // twelve results arrived before the wait began.
        arrived.wait(lock, [&] { return done == kPage; });
    }
    if (failed) state.SkipWithError("thumbnail failed");
}

// options: what djpeg is told besides its output.
void djpegPageOf(benchmark::State& state, const std::vector<std::string>& paths,
                 const std::string& options) {
    if (!fixture().haveDjpeg || paths.size() != kPage) {
        state.SkipWithError("djpeg or the photos are missing");
        return;
    }
    // Builds one shell loop, such as: for f in a.jpg b.jpg; do djpeg -scale 1/8 -ppm -outfile
    // /dev/null "$f" || exit 1; done. The files are decoded one after another.
    std::string command = "for f in";
    for (const std::string& path : paths)
        command.append(" ").append(path);
    command.append("; do djpeg ").append(options);
    // The exit is needed because a shell loop returns the status of its last command, so an
    // earlier failure would go unnoticed.
    command.append(" -ppm -outfile /dev/null \"$f\" || exit 1; done");
    for (auto _ : state)
        if (!RunQuietly(command)) state.SkipWithError("djpeg failed");
}

void BM_PageOfJpegs(benchmark::State& state) {
    pageOf(state, fixture().jpegs);
}

void BM_PageOfJpegsPool(benchmark::State& state) {
    pooledPageOf(state, fixture().jpegs);
}

void BM_PageOfBaselineJpegsPool(benchmark::State& state) {
    pooledPageOf(state, fixture().baselines);
}

void BM_PageOfJpegsDjpeg(benchmark::State& state) {
    djpegPageOf(state, fixture().jpegs, "");
}

// At 1/8 djpeg produces 500 x 375 pixels instead of 4000 x 3000, which is closer to the work a
// thumbnail needs than the full decode above.
void BM_PageOfJpegsDjpegEighth(benchmark::State& state) {
    djpegPageOf(state, fixture().jpegs, "-scale 1/8");
}

void BM_PageOfBaselineJpegs(benchmark::State& state) {
    pageOf(state, fixture().baselines);
}

void BM_PageOfBaselineJpegsDjpegEighth(benchmark::State& state) {
    djpegPageOf(state, fixture().baselines, "-scale 1/8");
}

void BM_PageOfNativeFiles(benchmark::State& state) {
    Fixture& f = fixture();
    // No return is needed: after SkipWithError the timing loop runs zero iterations.
    if (f.natives.size() != kPage) state.SkipWithError("no native files");
    for (auto _ : state)
        for (const std::string& path : f.natives) {
            ThumbnailPixels pixels;
            if (!ReadVqdThumbnail(wide(path), VqdFit::Cell, pixels))
                state.SkipWithError("thumbnail failed");
            benchmark::DoNotOptimize(pixels.pixels.data());
        }
}

// djpeg runs as a child process, so only wall-clock time compares.
BENCHMARK(BM_PageOfJpegs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// A page covers 12 x 12 = 144 million source pixels, so the fixed iteration counts bound the
// length of the run.
BENCHMARK(BM_PageOfJpegsPool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PageOfBaselineJpegsPool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PageOfJpegsDjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PageOfJpegsDjpegEighth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PageOfBaselineJpegs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PageOfBaselineJpegsDjpegEighth)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_PageOfNativeFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

// The stock main has no clean-up step; the fixture is a static, so it is destroyed after main
// returns.
BENCHMARK_MAIN();
