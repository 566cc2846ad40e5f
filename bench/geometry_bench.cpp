// Flips, turns, free rotation, the free-transform warp and the area resampler on a
// 4000 x 3000 opaque 24-bit layer (1- and 8-bit pictures for the quarter turns), in
// megapixels of input per second. bench/peers/geometry_peers.sh sets the peers beside it.
// The Document/ cases run the document's whole-picture commands (without their history
// step) on a 5-layer 4000 x 3000 document, with ImageMagick and vips on the same pixels
// as a PPM in the same run: a peer's time includes reading and writing the file, so each
// has a plain copy (Peer/.../copy) to subtract. Our MP/s counts every layer's pixels.

#include "image/ImageState.h"
#include "image/LayerStack.h"
#include "image/Resample.h"
#include "image/RowPool.h"
#include "image/ZuGrim.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifdef BRISCA_BENCH_DOCUMENT
#include "BenchSupport.h"
#include "DocumentFakes.h"

#include <cstdlib>
#include <sys/wait.h>
#endif

namespace {

// Measures image transforms at two levels: direct calls to ZuGrim and the row resampler on layers
// from makeLayer, and, when BRISCA_BENCH_DOCUMENT is defined, whole commands on a CVemoDoc beside
// external programs. Shared sources are static and built on first use, so a case fetches its
// source before the timed loop. Where a case sets a thread count, it does so with a RowPool scope
// object that must outlive the loop. Rates go through setRate and count input pixels, so shrinking
// and enlarging are measured on the same scale.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Returns null if the layer cannot be set up. With fill false the pixels stay as InitLayer left
// them, which suits a target or a caller that writes its own. The pattern's bytes wrap at 256: x =
// 40 gives 280, stored as 24.
std::unique_ptr<ImageState> makeLayer(int width, int height, bool fill) {
    auto state = std::make_unique<ImageState>();
    LayerStack::InitArgs a;
    a.slot = 0;
    a.width = width;
    a.height = height;
    a.alphaFill = 255;
    if (!LayerStack(*state, 0).InitLayer(a)) return nullptr;
    LayerRecord& r = state->layers[0];
    if (fill)
        for (int y = 0; y < height; ++y) {
            uint8_t* row = r.colourRows.get() + size_t(y) * r.rowBytes;
            for (int x = 0; x < width; ++x) {
                row[3 * x] = uint8_t(x * 7);
                row[3 * x + 1] = uint8_t(y * 5);
                row[3 * x + 2] = uint8_t((x + y) * 3);
            }
        }
    // The work planes start as copies of the layer's own planes, so both hold the same picture
    // before a case runs. Anything written to the layer after this call is not carried over.
    std::memcpy(state->workColour.get(), r.colourRows.get(), size_t(r.colourBytes));
    std::memcpy(state->workAlpha.get(), r.alphaPlane.get(), size_t(r.alphaBytes));
    return state;
}

ImageState& sourceLayer() {
    // One layer serves many cases. The flips receive it as a mutable reference, so no other case
    // may depend on its exact pixels.
    static std::unique_ptr<ImageState> state = makeLayer(kWidth, kHeight, true);
    return *state;
}

void setRate(benchmark::State& state, int64_t pixels) {
    // The library multiplies the value by the iteration count and divides by the measured time: 12
    // megapixels an iteration at 30 ms each gives 400 MP/s. Cases with UseRealTime divide by wall
    // time, the others by CPU time.
    state.counters["MP/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FlipLayerHorizontal(benchmark::State& state) {
    ZuGrim engine(kFormatBmp);
    ImageState& source = sourceLayer(); // made outside the timed loop
    for (auto _ : state) engine.FlipLayerHorizontal(source, 0);
    setRate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_FlipLayerHorizontal)->Unit(benchmark::kMillisecond);

void BM_FlipLayerVertical(benchmark::State& state) {
    ZuGrim engine(kFormatBmp);
    ImageState& source = sourceLayer();
    for (auto _ : state) engine.FlipLayerVertical(source, 0);
    setRate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_FlipLayerVertical)->Unit(benchmark::kMillisecond);

void BM_Rotate90Left(benchmark::State& state) {
    const int bits = int(state.range(0));
    ZuGrim picture(kWidth, kHeight, bits, kFormatTiff);
    // i * 13 alone repeats every 256 bytes; the shifted term moves the pattern on by one every
    // 4096 bytes. The loop covers biSizeImage, so it fits 1, 8 and 24 bits alike.
    for (uint32_t i = 0; i < picture.m_head.biSizeImage; ++i) picture.m_pBits[i] = uint8_t(i * 13 + (i >> 12));
    // The same picture is turned again on every pass without being reset. The pixel count is the
    // same either way up, so the rate holds.
    for (auto _ : state)
        if (!picture.Rotate90Left()) {
            state.SkipWithError(picture.GetLastError());
            break;
        }
    setRate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_Rotate90Left)->Arg(1)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

// On one thread; the ".../threads:8" row on the shared pool's eight (wall clock).
void rotateLayerBench(benchmark::State& state, int threads) {
    // The thread count applies while this object lives, so it is declared at function level, ahead
    // of the work it governs.
    const RowPool::ThreadCountForScope pool(threads);
    const float degrees = float(state.range(0));
    int w = 0, h = 0;
    Point corners[4];
    // Supplies the size of the box that holds the turned picture; the target must have that size
    // before RotateLayer writes into it. The corners are not needed afterwards.
    ZuGrim::CalcRotation(true, kWidth, kHeight, degrees, corners, w, h);
    auto target = makeLayer(w, h, false);
    ZuGrim engine(kFormatBmp);
    const ImageState& source = sourceLayer(); // made outside the timed loop
    for (auto _ : state)
        engine.RotateLayer(source, *target, 0, degrees);
    setRate(state, int64_t(kWidth) * kHeight);
}
void BM_RotateLayer(benchmark::State& state) {
    rotateLayerBench(state, 1);
}
BENCHMARK(BM_RotateLayer)->Arg(90)->Arg(30)->Unit(benchmark::kMillisecond);
void BM_RotateLayerThreads8(benchmark::State& state) {
    rotateLayerBench(state, 8);
}
// Wall time is used because the default CPU time covers the calling thread alone and would miss
// the work done by the pool's other threads.
BENCHMARK(BM_RotateLayerThreads8)->Name("BM_RotateLayer/threads:8")->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// The corners scale with the picture. For 4000 x 3000 they are (0, 0), (4000, 100), (3900, 3000)
// and (80, 2850), running round the outline in order. exact is passed straight to FreeTransform;
// the registrations give 0 for the fast warp and 1 for the exact one.
void warpBench(benchmark::State& state, const ImageState& source, int width, int height, bool exact) {
    // A gentle distortion, as a user drags one corner.
    Point corners[4] = {{0, 0}, {width, height / 30}, {width - width / 40, height}, {width / 50, height - height / 20}};
    int minX, minY, bw, bh;
    // The bounds come first because both the target's size and the width and height given to
    // FreeTransform are taken from them.
    ZuGrim::FreeTransformBounds(corners, minX, minY, bw, bh);
    auto target = makeLayer(bw, bh, false);
    ZuGrim engine(kFormatBmp);
    for (auto _ : state)
        if (!engine.FreeTransform(0, 0, bw, bh, corners, source, *target, 0, exact)) state.SkipWithError("warp failed");
    setRate(state, int64_t(width) * height);
}

void BM_FreeTransform(benchmark::State& state) {
    const RowPool::ThreadCountForScope pool(1);
    warpBench(state, sourceLayer(), kWidth, kHeight, state.range(0) != 0);
}
// The count is fixed at two passes, so the library does not repeat the case to reach its usual
// minimum time.
BENCHMARK(BM_FreeTransform)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
void BM_FreeTransformThreads8(benchmark::State& state) {
    const RowPool::ThreadCountForScope pool(8);
    warpBench(state, sourceLayer(), kWidth, kHeight, state.range(0) != 0);
}
BENCHMARK(BM_FreeTransformThreads8)
    ->Name("BM_FreeTransform/threads:8")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

void BM_FreeTransformPreviewHd(benchmark::State& state) {
    // Kept static so that a repeated call of this function does not build the source again. No
    // thread count is set here, so the pool's default applies.
    static std::unique_ptr<ImageState> hd = makeLayer(1920, 1080, true);
    warpBench(state, *hd, 1920, 1080, false);
}
BENCHMARK(BM_FreeTransformPreviewHd)->Unit(benchmark::kMillisecond);

// The rotation window's preview after a needle release: a 6000 x 4000 layer of noise turned
// by 30 degrees into its 7196 x 6464 box, the fast warp on the shared pool's eight threads
// with the node grid kept between turns as the document keeps it; "grid" builds the nodes
// alone; "threads:1" gives the work of all the threads together.
struct PreviewWarpScene {
    static constexpr int kSourceWidth = 6000, kSourceHeight = 4000;
    PreviewWarpScene() {
        source = makeLayer(kSourceWidth, kSourceHeight, false);
        const LayerRecord& r = source->layers[0];
        // The seed must not be zero: the shifts and exclusive-ors below would then yield zero for
        // ever. A fixed seed gives the same noise in every run.
        uint32_t seed = 12345;
        for (int64_t k = 0; k < r.colourBytes; ++k) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            r.colourRows[size_t(k)] = uint8_t(seed >> 24);
        }
        int w = 0, h = 0;
        // The order matters: the corners give the bounds, and the bounds give the target's size.
        // At 30 degrees the width is about 6000 x 0.866 + 4000 x 0.5 = 7196 and the height 6000 x
        // 0.5 + 4000 x 0.866 = 6464.
        ZuGrim::CalcRotation(false, kSourceWidth, kSourceHeight, 30.0f, corners, w, h);
        int minX = 0, minY = 0;
        ZuGrim::FreeTransformBounds(corners, minX, minY, boxWidth, boxHeight);
        target = makeLayer(boxWidth, boxHeight, false);
    }
    std::unique_ptr<ImageState> source, target;
    Point corners[4];
    int boxWidth = 0, boxHeight = 0;
    // Lives in the scene, not in the loop, so its contents and storage carry over from one
    // iteration and one registered case to the next.
    std::vector<Point> grid;
};

void BM_PreviewWarp(benchmark::State& state) {
    // Built on the first call and shared by all four argument pairs, ahead of the timed loop.
    static PreviewWarpScene scene;
    const RowPool::ThreadCountForScope pool(int(state.range(1)));
    ZuGrim engine(kFormatBmp);
    const bool gridOnly = state.range(0) != 0;
    for (auto _ : state) {
        // Both branches work on scene.grid: this one builds it on every pass, the other hands it
        // to FreeTransform by pointer.
        const bool ok = gridOnly ? ZuGrim::BuildQuadGrid(scene.kSourceWidth, scene.kSourceHeight,
                                                         scene.corners, scene.grid)
                                 : engine.FreeTransform(0, 0, scene.boxWidth, scene.boxHeight,
                                                        scene.corners, *scene.source,
                                                        *scene.target, 0, false, &scene.grid);
        if (!ok) state.SkipWithError("warp failed");
    }
    setRate(state, int64_t(scene.kSourceWidth) * scene.kSourceHeight);
}
BENCHMARK(BM_PreviewWarp)
    ->ArgNames({"grid", "threads"})
    ->Args({0, 8})
    ->Args({1, 8})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The document's row resampler: every target pixel's colour from GetAreaColor.
void BM_ResampleRows(benchmark::State& state) {
    const float scale = float(state.range(0)) / 100.0f;
    // At 50 percent the target is 2000 x 1500, at 200 percent 8000 x 6000.
    const int w = int(kWidth * scale), h = int(kHeight * scale);
    const LayerRecord& r = sourceLayer().layers[0];
    PixelBuffer source;
    // The buffer only borrows the layer's planes, so the layer has to outlive it. The shared
    // static layer does.
    source.rows = r.colourRows.get();
    source.alpha = r.alphaPlane.get();
    source.width = r.width;
    source.height = r.height;
    source.rowBytes = r.rowBytes;
    auto target = makeLayer(w, h, false);
    ImageState canvas;
    ZuGrim engine(kFormatBmp);
    const float xStep = 1.0f / scale, yStep = 1.0f / scale;
    const int rowBytes = target->layers[0].rowBytes;
    for (auto _ : state)
        for (int y = 0; y < h; ++y) {
            // Maps the centre of a target pixel to source coordinates in which whole numbers are
            // pixel centres. At 50 percent, y = 0 gives 2 x 0.5 - 0.5 = 0.5, halfway between
            // source rows 0 and 1. At 200 percent it gives 0.5 x 0.5 - 0.5 = -0.25, so positions
            // slightly outside the picture do reach GetAreaColor.
            const float sy = yStep * (float(y) + 0.5f) - 0.5f;
            uint8_t* out = target->workColour.get() + size_t(y) * rowBytes;
            for (int x = 0; x < w; ++x, out += 3) {
                RgbValue c = 0;
                engine.GetAreaColor(c, xStep * (float(x) + 0.5f) - 0.5f, sy, xStep, yStep, canvas, source);
                // The lowest byte of the colour goes first, matching the order of the three bytes
                // in a stored pixel.
                out[0] = uint8_t(c);
                out[1] = uint8_t(c >> 8);
                out[2] = uint8_t(c >> 16);
            }
        }
    setRate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_ResampleRows)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// The row form the document's shrink takes (one thread): the same colours as above.
void BM_AreaShrinkRows(benchmark::State& state) {
    const float scale = float(state.range(0)) / 100.0f;
    const int w = int(kWidth * scale), h = int(kHeight * scale);
    const LayerRecord& r = sourceLayer().layers[0];
    PixelBuffer source;
    source.rows = r.colourRows.get();
    source.alpha = r.alphaPlane.get();
    source.width = r.width;
    source.height = r.height;
    source.rowBytes = r.rowBytes;
    auto target = makeLayer(w, h, false);
    const float step = 1.0f / scale;
    std::vector<float> centres(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
        centres[size_t(x)] = step * (float(x) + 0.5f) - 0.5f;
    AreaShrinkRows shrink;
    // Prepare can refuse a step, and Row is called only after it has succeeded. Its cost is
    // outside the measured loop.
    if (!shrink.Prepare(source, centres.data(), w, step, step)) {
        state.SkipWithError("no row form for this step");
        return;
    }
    const int rowBytes = target->layers[0].rowBytes;
    for (auto _ : state)
        for (int y = 0; y < h; ++y)
            benchmark::DoNotOptimize(shrink.Row(step * (float(y) + 0.5f) - 0.5f, w, nullptr,
                                                target->workColour.get() + size_t(y) * rowBytes));
    setRate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_AreaShrinkRows)->Arg(50)->Arg(25)->Unit(benchmark::kMillisecond);

#ifdef BRISCA_BENCH_DOCUMENT

constexpr int kDocumentLayers = 5;

// A 5-layer document: an opaque background and four layers of varying alpha, made afresh
// for each iteration.
struct BenchDocument {
    BenchDocument() { ok = Restore(); }
    bool Restore() {
        // The old document is released before the new one is built, so two sets of five full
        // layers are never held at once.
        doc.reset();
        doc = std::make_unique<CVemoDoc>(frame.DocumentRoles());
        CVemoDoc& d = *doc;
        frame.activeView = &view;
        // The document has a new address after each restore, so the view must be pointed at it
        // again before a command runs.
        view.document = &d;
        frame.m_strChildTitle = u"bench";
        bool made = d.CreateBlankImage(kWidth, kHeight, 24, 0);
        for (int i = 1; made && i < kDocumentLayers; ++i) made = d.AddLayer(d.CurLayer());
        int index = 0;
        // Follows the layer chain, so index is a layer's place in the chain and not its slot. The
        // first in the chain becomes the opaque background.
        for (int l = d.HeadLayer(); made && l != kNoLayer; l = d.State().layers[l].NextLayer(), ++index) {
            LayerRecord& r = DocumentFixture::State(d).layers[l];
            for (int y = 0; y < r.height; ++y) {
                uint8_t* c = r.colourRows.get() + int64_t(y) * r.rowBytes;
                uint8_t* a = r.alphaPlane.get() + int64_t(y) * r.width;
                for (int x = 0; x < r.width; ++x, c += 3) {
                    c[0] = uint8_t(x * 7 + index * 31);
                    c[1] = uint8_t(y * 5 + index * 17);
                    c[2] = uint8_t((x + y) * 3 + index * 11);
                    // At x = 10, y = 20 the base is 10 + 60 = 70, so index 1 gets 140 and index 2
                    // gets 210; larger products wrap at 256.
                    a[x] = index == 0 ? 255 : uint8_t((x + y * 3) * (index + 1));
                }
            }
        }
        // As after any recorded step, the committed copy holds every layer.
        for (int l = d.HeadLayer(); made && l != kNoLayer; l = d.State().layers[l].NextLayer()) d.CommitLayer(l);
        return made;
    }
    FakeFrame frame;
    FakeView view;
    // Declared after frame and view, so it is destroyed before them; the document was built from
    // the frame's roles.
    std::unique_ptr<CVemoDoc> doc;
    bool ok = false;
};

BenchDocument& benchDocument() {
    static BenchDocument document;
    return document;
}

// Takes a plain function pointer, so a lambda passed here cannot capture anything. The command
// must return true for success; false ends the case with an error.
void documentBench(benchmark::State& state, bool (*run)(CVemoDoc&)) {
    BenchDocument& d = benchDocument();
    if (!d.ok) {
        state.SkipWithError("could not make the document");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // A command changes the document, so every pass starts from a fresh one. The rebuild
        // happens with the clock paused.
        const bool restored = d.Restore();
        state.ResumeTiming();
        if (!restored || !run(*d.doc)) {
            state.SkipWithError("the command failed");
            break;
        }
    }
    setRate(state, int64_t(kWidth) * kHeight * kDocumentLayers);
}

// The rows at one thread and at the shared pool's eight.
void BM_DocumentResizeImage(benchmark::State& state) {
    // Static because the lambda below cannot capture; it reads this variable directly. It is set
    // before documentBench starts.
    static int percent;
    percent = int(state.range(0));
    const RowPool::ThreadCountForScope pool(state.range(1) ? int(state.range(1)) : RowPool::kMaxThreads);
    // Multiplying before dividing keeps the integers exact: 4000 * 50 / 100 is 2000, while 50 /
    // 100 on its own would be 0.
    documentBench(state, [](CVemoDoc& doc) { return doc.ResizeImage(kWidth * percent / 100, kHeight * percent / 100); });
}
BENCHMARK(BM_DocumentResizeImage)
    ->Name("Document/ResizeImage")
    ->ArgNames({"", "threads"})
    ->Args({50, 1})
    ->Args({50, 8})
    ->Args({200, 1})
    ->Args({200, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DocumentResizeCanvas(benchmark::State& state) {
    // Grows the canvas to 4400 x 3300, the size the extent and embed peers also produce. The rate
    // still counts the pixels before the change.
    documentBench(state, [](CVemoDoc& doc) { return doc.ResizeCanvas(kWidth + 400, kHeight + 300, 4); });
}
BENCHMARK(BM_DocumentResizeCanvas)->Name("Document/ResizeCanvas")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DocumentRotateCanvas(benchmark::State& state) {
    // The command on one thread, as its peer runs.
    const RowPool::ThreadCountForScope pool(1);
    documentBench(state, [](CVemoDoc& doc) { return doc.RotateLayers(90, true); });
}
BENCHMARK(BM_DocumentRotateCanvas)->Name("Document/RotateCanvas90")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DocumentFlip(benchmark::State& state) {
    documentBench(state, [](CVemoDoc& doc) {
        doc.FlipAllLayers(true);
        // Returned only to satisfy documentBench, so this case cannot report a failed flip.
        return true;
    });
}
BENCHMARK(BM_DocumentFlip)->Name("Document/FlipHorizontal")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DocumentGreyscale(benchmark::State& state) {
    documentBench(state, [](CVemoDoc& doc) {
        doc.GrayscaleAllLayers();
        return true;
    });
}
BENCHMARK(BM_DocumentGreyscale)->Name("Document/Greyscale")->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Peers on the background layer's pixels, one thread each

struct PeerInput {
    BenchFolder folder;
    std::string ppm;
    bool ok = false;
    std::string File(const char* name) const { return (folder.dir / name).string(); }
    PeerInput() {
        if (!folder.Make("bench_geometry")) return;
        ppm = File("in.ppm");
        std::vector<uint8_t> bytes;
        const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        bytes.assign(header.begin(), header.end());
        // Reserved after the header is in place, so its 17 bytes are counted too: 36,000,017 bytes
        // in all, with no regrowth while the pixels are added.
        bytes.reserve(bytes.size() + size_t(kWidth) * kHeight * 3);
        for (int top = 0; top < kHeight; ++top) {
            const int y = kHeight - 1 - top; // PPM rows run top down
            for (int x = 0; x < kWidth; ++x) {
                // The formulas repeat those of the document's background layer with red first, as
                // PPM requires. If the pattern changes in one place it must change in the other,
                // or the peers work on a different picture.
                bytes.push_back(uint8_t((x + y) * 3));
                bytes.push_back(uint8_t(y * 5));
                bytes.push_back(uint8_t(x * 7));
            }
        }
        ok = WriteBenchFile(ppm, bytes);
    }
};

PeerInput& peerInput() {
    static PeerInput input;
    return input;
}

void peerBench(benchmark::State& state, const std::string& program, const std::string& arguments) {
    PeerInput& in = peerInput();
    if (!in.ok || !RunQuietly("command -v " + program)) {
        state.SkipWithError((program + " is not installed").c_str());
        return;
    }
    const std::string out = in.File("out.ppm");
    std::string command = arguments;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"IN", in.ppm}, {"OUT", out}})
        for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, key.size(), value);
    // Variables set in front of a command apply to that command alone; these hold the peer to one
    // thread.
    command = "VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1 " + program + " " + command;
    for (auto _ : state)
        if (!RunQuietly(command)) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    // Counts one layer, as a peer gets a single picture, whereas the document cases count five.
    setRate(state, int64_t(kWidth) * kHeight);
}

// Holds pointers to string literals, which last for the whole program, so copying a case is enough
// to keep it usable.
struct PeerCase {
    const char* name;
    const char* program;
    const char* arguments;
};

const PeerCase kPeerCases[] = {
    {"Peer/convert/copy", "convert-im6.q16", "-limit thread 1 IN OUT"},
    {"Peer/convert/resize50", "convert-im6.q16", "-limit thread 1 IN -filter Box -resize 50% OUT"},
    {"Peer/convert/resize200", "convert-im6.q16", "-limit thread 1 IN -filter Box -resize 200% OUT"},
    {"Peer/convert/extent", "convert-im6.q16", "-limit thread 1 IN -gravity center -extent 4400x3300 OUT"},
    {"Peer/convert/rotate90", "convert-im6.q16", "-limit thread 1 IN -rotate 90 OUT"},
    {"Peer/convert/flop", "convert-im6.q16", "-limit thread 1 IN -flop OUT"},
    {"Peer/convert/gray", "convert-im6.q16", "-limit thread 1 IN -colorspace Gray OUT"},
    {"Peer/vips/copy", "vips", "copy IN OUT"},
    {"Peer/vips/shrink50", "vips", "shrink IN OUT 2 2"},
    {"Peer/vips/resize200", "vips", "resize IN OUT 2 --kernel linear"},
    {"Peer/vips/embed", "vips", "embed IN OUT 200 150 4400 3300"},
    {"Peer/vips/rot90", "vips", "rot IN OUT d90"},
    {"Peer/vips/flip", "vips", "flip IN OUT horizontal"},
    {"Peer/vips/bw", "vips", "colourspace IN OUT b-w"},
};

// The initialiser runs before main, so these cases are registered by the time the library looks
// for them. The constant exists only to trigger that. Each lambda keeps its own copy of the case
// because it is called long after this loop has ended.
[[maybe_unused]] const bool g_peersRegistered = [] {
    for (const PeerCase& c : kPeerCases)
        benchmark::RegisterBenchmark(c.name, [c](benchmark::State& state) { peerBench(state, c.program, c.arguments); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    return true;
}();

#endif

} // namespace

// The generated main runs the cases registered by the macros and, when they are compiled in, the
// peers from the table.
BENCHMARK_MAIN();
