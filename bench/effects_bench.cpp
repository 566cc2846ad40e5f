// Every effect routine on one 4000 x 3000 opaque 24-bit layer, at its default and its
// maximum slider values, with an MP/s counter, on one thread; the rows ending in
// "/threads:8" run the routines that share the row pool on eight. `--write-ppm=FILE` writes the
// same pixels as a binary PPM (top row first) and exits, for bench/peers/effects_peers.sh.

#include "bench/BenchSupport.h"
#include "image/ImageState.h"
#include "image/LayerStack.h"
#include "image/RowPool.h"
#include "image/ZuGrim.h"
#include "platform/Rand15.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs image routines on one shared scene and reports their speed. A table pairs row names with
// callables; main registers a benchmark for each entry, and the runner restores the scene,
// untimed, before each timed call. The scene is built on first use, so the program can register
// its rows without making the picture. Routines that need an edge mask or stroke directions
// prepare them inside their own callable, so that preparation is part of the measured time.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// 4000 x 3000 gives 12.0; the conversion to double keeps the division from being an integer one.
constexpr double kMegapixels = kWidth * double(kHeight) / 1e6;

// A photograph stand-in: smooth gradients, a few flat discs with hard edges and some
// grain, so that window statistics, medians and floods see both flat and busy areas.
void photoColour(int x, int y, uint8_t* bgr) {
    const uint32_t n = HashNoise(uint32_t(x), uint32_t(y));
    int r = x * 200 / kWidth + 30;
    int g = y * 180 / kHeight + 40;
    int b = (x + y) * 150 / (kWidth + kHeight) + 60;
    const int cx = (x / 500) * 500 + 250, cy = (y / 500) * 500 + 250;
    const int dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy < 160 * 160) {
        // Hashing the cell numbers instead of the pixel position gives the whole disc one flat
        // colour.
        const uint32_t cell = HashNoise(uint32_t(x / 500), uint32_t(y / 500) + 99);
        r = int(cell & 0xFF);
        g = int((cell >> 8) & 0xFF);
        b = int((cell >> 16) & 0xFF);
    } else {
        // Three separate groups of four bits give each channel its own grain of -8..7. Red runs
        // from 30 to 229 before this and so stays within 22..236.
        r += int(n & 15) - 8;
        g += int((n >> 4) & 15) - 8;
        b += int((n >> 8) & 15) - 8;
    }
    auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    bgr[0] = clamp(b);
    bgr[1] = clamp(g);
    bgr[2] = clamp(r);
}

// The document's one layer with its work buffers and a whole selection, made once; the
// layer's own rows are kept so that routines that write into them start afresh.
struct Scene {
    // Kept on the heap and owned here; the effects receive it by reference.
    std::unique_ptr<ImageState> state = std::make_unique<ImageState>();
    ZuGrim engine{1, 1, 24, kFormatBmp};
    // The untouched colour rows, including any row padding. Reset copies from here and WritePpm
    // reads from here, so an effect's output cannot leak into either.
    std::vector<uint8_t> original;
    // One float per pixel, filled by EdgeDetect and read by LineColoring and OilPaint.
    std::vector<float> directions;

    Scene() {
        LayerStack::InitArgs a;
        a.slot = 0;
        a.width = kWidth;
        a.height = kHeight;
        a.alphaFill = 255;
        a.bitsPerPixel = 24;
        // This has to succeed before the pixels are painted, since the loops below write straight
        // into the layer's rows. Without a layer nothing can be measured, so the program ends with
        // status 1.
        if (!LayerStack(*state, 0).InitLayer(a)) {
            std::fprintf(stderr, "cannot make the layer\n");
            std::exit(1);
        }
        LayerRecord& r = state->layers[0];
        r.inUse = r.visible = 1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                photoColour(x, y, r.colourRows.get() + size_t(y) * r.rowBytes + size_t(x) * 3);
        // Saved before any routine of the engine has run on the layer.
        original.assign(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
        // Sized first because EdgeDetect gets a bare pointer and cannot grow the buffer.
        directions.resize(size_t(kWidth) * kHeight);
        engine.EdgeDetect(*state, 0, directions.data());
        // Puts the work buffers back to the picture, whatever EdgeDetect left in them.
        Reset();
    }

    LayerRecord& Layer() { return state->layers[0]; }

    // The layer's rows come first because the work colour is copied from them. The alpha plane has
    // no saved copy: work alpha is taken from it as it stands, so an effect that changed the plane
    // would affect later rows.
    void Reset() {
        LayerRecord& r = Layer();
        std::memcpy(r.colourRows.get(), original.data(), original.size());
        std::memcpy(state->workColour.get(), r.colourRows.get(), size_t(r.colourBytes));
        std::memcpy(state->workAlpha.get(), r.alphaPlane.get(), size_t(r.alphaBytes));
        // Restarts the shared random numbers, so that a routine drawing from them does the same
        // work on each pass.
        Rand15::Reset();
    }

    bool WritePpm(const std::string& path) {
        FileStream ppm = OpenFile(path, "wb");
        if (!ppm) return false;
        FILE* f = ppm.Get();
        // The header is 17 bytes; the 36,000,000 bytes of pixels follow it directly, which is why
        // the file is opened in binary mode.
        std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
        std::vector<uint8_t> line(size_t(kWidth) * 3);
        const LayerRecord& r = Layer();
        bool ok = true;
        // Layer rows count upward; a PPM starts at the top.
        for (int y = kHeight - 1; y >= 0 && ok; --y) {
            const uint8_t* p = original.data() + size_t(y) * r.rowBytes;
            for (int x = 0; x < kWidth; ++x) {
                // PPM wants red first, the layer stores blue first. The line buffer also drops any
                // padding at the end of a row.
                line[size_t(x) * 3] = p[x * 3 + 2];
                line[size_t(x) * 3 + 1] = p[x * 3 + 1];
                line[size_t(x) * 3 + 2] = p[x * 3];
            }
            ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
        }
        // Close is called first, so the file is closed after a failed write too, and an error on
        // closing counts as failure.
        return ppm.Close() && ok;
    }
};

Scene& scene() {
    static Scene* s = new Scene;
    return *s;
}

using Effect = std::function<void(ZuGrim&, ImageState&, Scene&)>;

void runEffect(benchmark::State& st, const Effect& effect, int threads) {
    Scene& s = scene();
    // The thread count holds while this object lives, so it needs a name; an unnamed temporary
    // would be gone before the loop. It comes after scene(), so the count does not apply to
    // building the scene.
    const RowPool::ThreadCountForScope pool(threads);
    for (auto _ : st) {
        // Restoring the scene copies the colour rows twice and the alpha once, work that would
        // otherwise hide the faster routines.
        st.PauseTiming();
        s.Reset();
        st.ResumeTiming();
        effect(s.engine, *s.state, s);
        // Makes the compiler treat the pixels as read, so that it cannot drop the writes.
        benchmark::ClobberMemory();
    }
    // A rate counter is divided by the elapsed time: 10 passes in 0.5 s are 120 MP, shown as 240
    // MP/s.
    st.counters["MP/s"] =
        benchmark::Counter(kMegapixels * double(st.iterations()), benchmark::Counter::kIsRate);
}

// The weights add up to 15 - 8 = 7, the number handed over with them in the Sharpen rows; a sum
// divided by 7 leaves a flat area at its own brightness.
const int kSharpen[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
// The weights add up to 0, so a flat area cancels out and edges remain.
const int kOutline[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};

// Two opposite corners with weights -s and s give the difference along one diagonal, scaled by s;
// the sum is 0 for any s.
void embossKernel(int s, int out[9]) {
    const int k[9] = {-s, 0, 0, 0, 0, 0, 0, 0, s};
    // The size is taken from the local array, because the parameter out is really a pointer and
    // its sizeof would be that of a pointer.
    std::memcpy(out, k, sizeof k);
}

// The stamp, confetti and oil-paint commands build their mask first: an edge picture into a buffer,
// then the mask of its bright pixels.
void edgeMask(ZuGrim& e, ImageState& s, int centre, int divisor = 0) {
    std::vector<uint32_t> edges(size_t(kWidth) * kHeight);
    int k[9] = {-1, -1, -1, -1, centre, -1, -1, -1, -1};
    e.Convolve(k, 3, divisor, 0, s, 0, edges.data(), false);
    e.BuildEdgeMask(edges.data(), s, 0, 0);
}

struct Row {
    std::string name;
    Effect effect;
    bool once; // minutes per call: one timed call is enough
    // The add helper gives values for the first three members alone, so its rows get this default
    // of one thread.
    int threads = 1;
};

std::vector<Row> rows() {
    std::vector<Row> list;
    // Rows run in the order they are added. The callable is stored for later, so nothing is
    // measured here.
    auto add = [&list](std::string name, Effect e, bool once = false) {
        list.push_back({name, std::move(e), once});
    };
    // The row just added once more on eight threads.
    auto parallel = [&list](const std::string& name) {
        for (size_t i = list.size(); i-- > 0;)
            if (list[i].name == name) {
                // A copy, since the name and thread count change for the new row while the first
                // one has to stay as it is.
                Row row = list[i];
                row.name += "/threads:8";
                row.threads = 8;
                list.push_back(row);
                return;
            }
    };
    // Convolution and the masks.
    add("Sharpen/bias:0", [](ZuGrim& e, ImageState& s, Scene&) {
        e.Convolve(kSharpen, 3, 7, 0, s, 0, nullptr, false);
    });
    add("Sharpen/bias:50", [](ZuGrim& e, ImageState& s, Scene&) {
        e.Convolve(kSharpen, 3, 7, 50, s, 0, nullptr, false);
    });
    add("Outline/divisor:0/bias:0", [](ZuGrim& e, ImageState& s, Scene&) {
        e.Convolve(kOutline, 3, 0, 0, s, 0, nullptr, true);
    });
    add("Outline/divisor:5/bias:30", [](ZuGrim& e, ImageState& s, Scene&) {
        e.Convolve(kOutline, 3, 5, 30, s, 0, nullptr, true);
    });
    add("Emboss/s:1/divisor:0", [](ZuGrim& e, ImageState& s, Scene&) {
        int k[9];
        // The kernel is built inside the callable, so it exists for as long as Convolve needs it.
        embossKernel(1, k);
        e.Convolve(k, 3, 0, 0, s, 0, nullptr, false);
    });
    add("Emboss/s:10/divisor:99", [](ZuGrim& e, ImageState& s, Scene&) {
        int k[9];
        embossKernel(10, k);
        e.Convolve(k, 3, 99, 0, s, 0, nullptr, false);
    });
    add("EdgeDetect",
        [](ZuGrim& e, ImageState& s, Scene& sc) { e.EdgeDetect(s, 0, sc.directions.data()); });
    parallel("EdgeDetect");
    add("BuildBrightnessMask",
        [](ZuGrim& e, ImageState& s, Scene&) { e.BuildBrightnessMask(s, 0, 0); });
    // Window filters.
    for (int n : {3, 4, 9}) {
        const std::string size = "/n:" + std::to_string(n);
        // The size is captured by value because the loop variable is gone by the time the callable
        // runs. Both rows call Blur and differ in the second argument: 1 here, n * n for Soften,
        // which is 9 for n = 3 and 81 for n = 9.
        add("Blur" + size, [n](ZuGrim& e, ImageState& s, Scene&) { e.Blur(n, 1, s, 0); });
        add("Soften" + size, [n](ZuGrim& e, ImageState& s, Scene&) { e.Blur(n, n * n, s, 0); });
    }
    for (int n : {4, 9, 20}) {
        const std::string size = "/n:" + std::to_string(n);
        add("Erode" + size, [n](ZuGrim& e, ImageState& s, Scene&) { e.Erode(n, s, 0); });
        add("Dilate" + size, [n](ZuGrim& e, ImageState& s, Scene&) { e.Dilate(n, s, 0); });
    }
    for (const char* name : {"Blur/n:3", "Blur/n:9", "Erode/n:9", "Dilate/n:9"})
        parallel(name);
    add("NoiseRemovalA/n:2", [](ZuGrim& e, ImageState& s, Scene&) { e.NoiseRemovalA(2, s, 0); });
    add("NoiseRemovalA/n:5", [](ZuGrim& e, ImageState& s, Scene&) { e.NoiseRemovalA(5, s, 0); });
    add("NoiseRemovalA/n:7", [](ZuGrim& e, ImageState& s, Scene&) { e.NoiseRemovalA(7, s, 0); });
    parallel("NoiseRemovalA/n:5");
    add("NoiseRemovalB/size:3/strength:4",
        [](ZuGrim& e, ImageState& s, Scene&) { e.NoiseRemovalB(s, 0, 3, 4); });
    add("NoiseRemovalB/size:5/strength:4",
        [](ZuGrim& e, ImageState& s, Scene&) { e.NoiseRemovalB(s, 0, 5, 4); });
    add("EdgeEmphasis/amount:1/strength:1",
        [](ZuGrim& e, ImageState& s, Scene&) { e.EdgeEmphasis(1, 1, s, 0); });
    add("EdgeEmphasis/amount:99/strength:10",
        [](ZuGrim& e, ImageState& s, Scene&) { e.EdgeEmphasis(99, 10, s, 0); });
    // Painterly effects.
    add("Watercolor", [](ZuGrim& e, ImageState& s, Scene&) { e.Watercolor(s, 0); });
    // Marked as a single-call row by the last argument, which main turns into one fixed iteration.
    add(
        "FrostedGlass/radius:0", [](ZuGrim& e, ImageState& s, Scene&) { e.FrostedGlass(0, s, 0); },
        true);
    add("FrostedGlass/radius:1", [](ZuGrim& e, ImageState& s, Scene&) { e.FrostedGlass(1, s, 0); });
    add("FrostedGlass/radius:3", [](ZuGrim& e, ImageState& s, Scene&) { e.FrostedGlass(3, s, 0); });
    add("FrostedGlass/radius:15",
        [](ZuGrim& e, ImageState& s, Scene&) { e.FrostedGlass(15, s, 0); });
    parallel("FrostedGlass/radius:3");
    add("RicePaper", [](ZuGrim& e, ImageState& s, Scene&) { e.RicePaper(s, 0); });
    add("LineColoring/length:5/repeats:1", [](ZuGrim& e, ImageState& s, Scene& sc) {
        // Fills the direction buffer that the next call reads, so the two must stay in this order;
        // the row's time covers both.
        e.EdgeDetect(s, 0, sc.directions.data());
        e.LineColoring(sc.directions.data(), s, 0, 5, 1);
    });
    parallel("LineColoring/length:5/repeats:1");
    add("LineColoring/length:7/repeats:3", [](ZuGrim& e, ImageState& s, Scene& sc) {
        e.EdgeDetect(s, 0, sc.directions.data());
        e.LineColoring(sc.directions.data(), s, 0, 7, 3);
    });
    // The command's whole work: the stroke directions and the edge mask, then the strokes.
    add("OilPaint/length:5/detail:50", [](ZuGrim& e, ImageState& s, Scene& sc) {
        e.EdgeDetect(s, 0, sc.directions.data());
        // The detail value in the row's name is passed as the divisor of the edge picture, here 50
        // and in the next row 99.
        edgeMask(e, s, 8, 50);
        e.OilPaint(sc.directions.data(), s, 0, 5);
    });
    add("OilPaint/length:10/detail:99", [](ZuGrim& e, ImageState& s, Scene& sc) {
        e.EdgeDetect(s, 0, sc.directions.data());
        edgeMask(e, s, 8, 99);
        e.OilPaint(sc.directions.data(), s, 0, 10);
    });
    parallel("OilPaint/length:5/detail:50");
    add("StampScatter/length:1/colour:1", [](ZuGrim& e, ImageState& s, Scene&) {
        edgeMask(e, s, 8);
        e.StampScatter(1, 1, s, 0);
    });
    add("StampScatter/length:30/colour:99", [](ZuGrim& e, ImageState& s, Scene&) {
        // The centre weight is 20 here against 8 in the row before, so the edge picture, and with
        // it the mask, differs as well as the stamp settings.
        edgeMask(e, s, 20);
        e.StampScatter(30, 99, s, 0);
    });
    add("AreaExpand/tolerance:30",
        [](ZuGrim& e, ImageState& s, Scene&) { e.AreaExpand(s, 0, 30); });
    add("AreaExpand/tolerance:70",
        [](ZuGrim& e, ImageState& s, Scene&) { e.AreaExpand(s, 0, 70); });
    // Spots, drops and distortions.
    add("Dalmatian/size:40/count:50", [](ZuGrim& e, ImageState& s, Scene&) {
        // A false result ends the whole program, so the time of a failed call never appears as a
        // measurement.
        if (!e.Dalmatian(40, 50, s, 0)) std::abort();
    });
    add("Dalmatian/size:99/count:99", [](ZuGrim& e, ImageState& s, Scene&) {
        if (!e.Dalmatian(99, 99, s, 0)) std::abort();
    });
    add("Raindrops/size:40/count:100", [](ZuGrim& e, ImageState& s, Scene&) {
        if (!e.Raindrops(40, 100, s, 0)) std::abort();
    });
    add("Raindrops/size:99/count:150", [](ZuGrim& e, ImageState& s, Scene&) {
        if (!e.Raindrops(99, 150, s, 0)) std::abort();
    });
    // Far past the slider: the layer fills up and later drops find no free place.
    add(
        "Raindrops/crowded/size:99/count:2000",
        [](ZuGrim& e, ImageState& s, Scene&) {
            if (!e.Raindrops(99, 2000, s, 0)) std::abort();
        },
        true);
    add("DropletColoring/size:7",
        [](ZuGrim& e, ImageState& s, Scene&) { e.DropletColoring(7, s, 0); });
    add("DropletColoring/size:30",
        [](ZuGrim& e, ImageState& s, Scene&) { e.DropletColoring(30, s, 0); });
    add("BathGlass", [](ZuGrim& e, ImageState& s, Scene&) {
        // The bounds 0 to kWidth and 0 to kHeight cover the whole layer; the fade row below uses
        // the same ones.
        e.LensEffect(4, false, 0.0f, 0.0f, 0, kWidth, 0, kHeight, s, 0);
    });
    add("Lens/fade", [](ZuGrim& e, ImageState& s, Scene&) {
        e.LensEffect(0, true, 1.0f, 0.0f, 0, kWidth, 0, kHeight, s, 0);
    });
    // Two levels, histogram, colour adjustments.
    add("Threshold/level:128", [](ZuGrim& e, ImageState& s, Scene&) { e.Threshold(128, s, s, 0); });
    parallel("Threshold/level:128");
    add("Threshold/level:255", [](ZuGrim& e, ImageState& s, Scene&) { e.Threshold(255, s, s, 0); });
    add("OrderedDither/density:75",
        [](ZuGrim& e, ImageState& s, Scene&) { e.OrderedDither(75, s, s, 0); });
    add("OrderedDither/density:255",
        [](ZuGrim& e, ImageState& s, Scene&) { e.OrderedDither(255, s, s, 0); });
    add("FloydSteinbergDither/level:128",
        [](ZuGrim& e, ImageState& s, Scene&) { e.FloydSteinbergDither(128, s, s, 0); });
    add("FloydSteinbergDither/level:255",
        [](ZuGrim& e, ImageState& s, Scene&) { e.FloydSteinbergDither(255, s, s, 0); });
    add("CalcHistogram", [](ZuGrim& e, ImageState& s, Scene&) {
        int32_t histogram[4][256];
        e.CalcHistogram(s, 0, histogram);
        // The counts are not used afterwards; this keeps the compiler from treating them as dead.
        benchmark::DoNotOptimize(histogram);
    });
    add("AutoLevels/all/1%",
        [](ZuGrim& e, ImageState& s, Scene&) { e.AutoLevels(s, 0, 0, -1, -1, 0); });
    add("AutoLevels/all/given",
        [](ZuGrim& e, ImageState& s, Scene&) { e.AutoLevels(s, 0, 0, 40, 200, 0); });
    add("AutoLevels/red/given",
        [](ZuGrim& e, ImageState& s, Scene&) { e.AutoLevels(s, 0, 1, 40, 200, 0); });
    add("ColorBalance/20,-10,5",
        [](ZuGrim& e, ImageState& s, Scene&) { e.ColorBalance(20, -10, 5, s, 0); });
    add("ColorBalance/255,-255,255",
        [](ZuGrim& e, ImageState& s, Scene&) { e.ColorBalance(255, -255, 255, s, 0); });
    parallel("ColorBalance/20,-10,5");
    add("AdjustSaturation/50",
        [](ZuGrim& e, ImageState& s, Scene&) { e.AdjustSaturation(s, 0, 50); });
    add("AdjustSaturation/100",
        [](ZuGrim& e, ImageState& s, Scene&) { e.AdjustSaturation(s, 0, 100); });
    add("BrightnessContrast/20,30",
        [](ZuGrim& e, ImageState& s, Scene&) { e.BrightnessContrast(s, 0, 20, 30, 255); });
    add("BrightnessContrast/255,255",
        [](ZuGrim& e, ImageState& s, Scene&) { e.BrightnessContrast(s, 0, 255, 255, 255); });
    parallel("BrightnessContrast/20,30");
    add("RemoveRedEye/whole",
        [](ZuGrim& e, ImageState& s, Scene&) { e.RemoveRedEye(s, 0, 0, 0, kWidth, kHeight, 1.0); });
    add("SoftenB", [](ZuGrim& e, ImageState& s, Scene&) { e.SoftenB(s, 0); });
    return list;
}

} // namespace

int main(int argc, char** argv) {
    const std::string writeFlag = "--write-ppm=";
    // Handled before the benchmark library reads the arguments, because it would reject this flag
    // as unknown. The text after the 12 characters of the flag is the path, and the exit status
    // tells whether the file was written.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], writeFlag.c_str(), writeFlag.size()) == 0)
            return scene().WritePpm(argv[i] + writeFlag.size()) ? 0 : 1;
    // The callables registered below keep references to the rows, so the table must outlive the
    // run and must not grow once registration has begun.
    static const std::vector<Row> table = rows();
    for (const Row& row : table) {
        auto* b = benchmark::RegisterBenchmark(row.name.c_str(), [&row](benchmark::State& st) {
            runEffect(st, row.effect, row.threads);
        });
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        // Without a fixed count the library would choose the number of passes itself.
        if (row.once) b->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
