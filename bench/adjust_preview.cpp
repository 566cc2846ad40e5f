// One preview cycle of the adjustment dialogs on a 4000 x 3000 layer: the committed layer
// back, the routine, the preview base saved, as each change in the brightness, colour,
// histogram and shadow dialogs runs it, and the channel viewer's opening. Beside them the
// routines alone, a memcpy of the snapshot's bytes, and `vips linear ... --uchar` and
// `vips extract_band` on the same pixels with one thread. vips is timed as a command, so
// its figure includes starting the process and reading the file; the same command on a
// 1 x 1 picture measures that part on its own. Last, one colour-balance preview step over
// 40 layers with the repaint of a 1920 x 1080 view through its composite cache, marking
// the whole document as before and only the current layer as now.

#include "document/ChannelPictures.h"
#include "document/VemoDoc.h"
#include "platform/Surface.h"

#include "bench/BenchSupport.h"
#include "bench/DocumentBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

std::map<std::string, double> g_seconds;

BenchDocument& document() {
    static BenchDocument* d = [] {
        auto* b = new BenchDocument(kWidth, kHeight);
        if (!b->ok) return b;
        LayerRecord& r = DocumentFixture::State(b->doc).layers[b->doc.CurLayer()];
        for (int y = 0; y < r.height; ++y) {
            uint8_t* row = r.colourRows.get() + int64_t(y) * r.rowBytes;
            for (int x = 0; x < r.width * 3; ++x)
                row[x] = uint8_t(HashNoise(uint32_t(x), uint32_t(y)) >> 24);
        }
        // A soft-edged opaque middle, so the shadow has an outline to follow.
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                r.alphaPlane[int64_t(y) * r.width + x] =
                    (x > 500 && x < 3500 && y > 400 && y < 2600) ? 255 : 0;
        b->doc.CommitLayer(b->doc.CurLayer());
        b->doc.SavePreviewBase(b->doc.CurLayer());
        return b;
    }();
    return *d;
}

void timed(benchmark::State& st, const std::string& name,
           const std::function<void(CVemoDoc&)>& run) {
    BenchDocument& d = document();
    if (!d.ok) {
        st.SkipWithError("the document could not be made");
        return;
    }
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        run(d.doc);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(d.doc.State().layers[d.doc.CurLayer()].colourRows.get());
    }
    g_seconds[name] = total / double(st.iterations());
}

// The cycle: the committed layer back, routine, the preview base saved.
void cycle(CVemoDoc& doc, const std::function<void(CVemoDoc&)>& routine) {
    doc.RestoreCommittedLayer(false, doc.CurLayer());
    routine(doc);
    doc.SavePreviewBase(doc.CurLayer());
}

// As vips linear 1.157 9.9: (v - 128) x 295 / 255 + 128 + 30.
const std::function<void(CVemoDoc&)> kBrightness = [](CVemoDoc& d) {
    d.ApplyBrightnessContrast(30, 40);
};
const std::function<void(CVemoDoc&)> kBalance = [](CVemoDoc& d) {
    d.ApplyColorBalance(30, -20, 10);
};
const std::function<void(CVemoDoc&)> kSaturation = [](CVemoDoc& d) { d.ApplySaturation(40); };
const std::function<void(CVemoDoc&)> kStretch = [](CVemoDoc& d) {
    d.PreviewAutoLevels(2, 50, 200);
};
const std::function<void(CVemoDoc&)> kShadow = [](CVemoDoc& d) {
    LayerRecord& r = DocumentFixture::State(d).layers[d.CurLayer()];
    r.shadowSize = 20;
    r.shadowStrength = 70;
    r.shadowSoftness = 50;
    r.shadowAngle = 45;
    d.ApplyLayerEffect();
};

// The viewer's opening: the planes, the pictures and the four thumbnails.
const std::function<void(CVemoDoc&)> kChannels = [](CVemoDoc& d) {
    ChannelPictures pictures;
    if (!d.MakeChannelPictures(pictures)) return;
    ImageState plain;
    ZuGrim painter(kFormatBmp);
    for (int row = 0; row < 4; ++row) {
        const ZuGrim* picture = pictures.Row(row);
        if (!picture) continue;
        Surface thumb(50, 50);
        painter.DrawChannel(&thumb, picture->GetPixelBits(), nullptr, kWidth, kHeight, 50, 50, 0, 0,
                            plain, 0);
        benchmark::DoNotOptimize(thumb.Bytes());
    }
};

// Set by a split that refused the layer, which would time nothing.
bool g_splitRefused = false;
const std::function<void(CVemoDoc&)> kSplit = [](CVemoDoc& d) {
    static std::vector<uint8_t> planes(size_t(kWidth) * kHeight * 3);
    const size_t n = size_t(kWidth) * kHeight;
    if (!d.Engine()->SplitRGB(d.State(), d.CurLayer(), planes.data(), planes.data() + n,
                              planes.data() + 2 * n))
        g_splitRefused = true;
};

#define CASE(Name, Key, Body)                                                                      \
    void Name(benchmark::State& st) {                                                              \
        timed(st, Key, Body);                                                                      \
    }                                                                                              \
    BENCHMARK(Name)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

CASE(BM_MemcpySnapshot, "memcpy", [](CVemoDoc& d) {
    static std::vector<uint8_t> copy;
    const LayerRecord& r = d.State().layers[d.CurLayer()];
    copy.resize(size_t(r.colourBytes) + size_t(r.alphaBytes));
    std::memcpy(copy.data(), r.colourRows.get(), size_t(r.colourBytes));
    std::memcpy(copy.data() + r.colourBytes, r.alphaPlane.get(), size_t(r.alphaBytes));
})
CASE(BM_BrightnessRoutine, "brightness routine", kBrightness)
CASE(BM_BrightnessCycle, "brightness cycle", [](CVemoDoc& d) { cycle(d, kBrightness); })
CASE(BM_BalanceRoutine, "balance routine", kBalance)
CASE(BM_BalanceCycle, "balance cycle", [](CVemoDoc& d) { cycle(d, kBalance); })
CASE(BM_SaturationRoutine, "saturation routine", kSaturation)
CASE(BM_SaturationCycle, "saturation cycle", [](CVemoDoc& d) { cycle(d, kSaturation); })
CASE(BM_StretchRoutine, "stretch routine", kStretch)
void BM_StretchCycle(benchmark::State& st) {
    timed(st, "stretch cycle", [](CVemoDoc& d) { cycle(d, kStretch); });
    // A stretch that changed nothing would time nothing.
    const CVemoDoc& d = document().doc;
    const LayerRecord& now = d.State().layers[d.CurLayer()];
    // A committed copy that holds no planes is the layer itself.
    if (d.CommittedIsLive()[size_t(d.CurLayer())] ||
        std::memcmp(now.colourRows.get(), d.Committed().layers[d.CurLayer()].colourRows.get(),
                    size_t(now.colourBytes)) == 0)
        st.SkipWithError("the stretch left the layer as it was");
}
BENCHMARK(BM_StretchCycle)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
CASE(BM_ShadowRoutine, "shadow routine", kShadow)
CASE(BM_ShadowCycle, "shadow cycle", [](CVemoDoc& d) { cycle(d, kShadow); })
void BM_SplitRoutine(benchmark::State& st) {
    timed(st, "split routine", kSplit);
    if (g_splitRefused) st.SkipWithError("the split refused the layer");
}
BENCHMARK(BM_SplitRoutine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
CASE(BM_ChannelViewerOpening, "channel opening", kChannels)

// ---- One colour-balance preview step over 40 layers, with the repaint that a 1920 x 1080
// view then makes through its composite cache.

constexpr int kStackLayers = 40;
constexpr int kStackWidth = 1920;
constexpr int kStackHeight = 1080;

// A view that paints as the canvas view does, at 100 % with the canvas filling it: a whole
// mark repaints everything, a layer's change only its rectangle.
class CachedView : public FakeView {
public:
    void Invalidate(bool) override {
        document->MarkStateChanged();
        dirty = Rect{0, 0, kStackWidth, kStackHeight};
    }
    void InvalidateLayerChange(int layer, const Rect& area) override {
        document->MarkLayerChanged(layer);
        const LayerRecord& r = document->State().layers[layer];
        // Layer rows count from the bottom, the view's from the top.
        const Rect shown =
            IntersectRect(Rect{area.left + r.posX, kStackHeight - (area.bottom - r.posY),
                               area.right + r.posX, kStackHeight - (area.top - r.posY)},
                          Rect{0, 0, kStackWidth, kStackHeight});
        if (shown.IsEmpty()) return;
        dirty =
            dirty.IsEmpty()
                ? shown
                : Rect{std::min(dirty.left, shown.left), std::min(dirty.top, shown.top),
                       std::max(dirty.right, shown.right), std::max(dirty.bottom, shown.bottom)};
    }
    // The paint of what was marked since the last one.
    void Paint() {
        if (dirty.IsEmpty()) return;
        CVemoDoc& d = *document;
        ZuGrim::DrawLayersParams p;
        p.startLayer = p.headLayer = d.HeadLayer();
        p.currentLayer = d.CurLayer();
        p.view = Rect{0, 0, kStackWidth, kStackHeight};
        p.redrawFlag = d.Redraw();
        p.compositeCache = &cache;
        p.cacheArea = p.view;
        p.surfaceOrigin = Point{dirty.left, dirty.top};
        Surface part(dirty.Width(), dirty.Height());
        part.FillRect(Rect{0, 0, part.Width(), part.Height()}, 0xFFFFFFFFu);
        d.Engine()->DrawLayers(DocumentFixture::State(d), part, p);
        d.SetRedraw(false);
        benchmark::DoNotOptimize(part.Bytes());
        dirty = Rect{};
    }
    ZuGrim::CompositeCache cache;
    Rect dirty{0, 0, kStackWidth, kStackHeight};
};

struct StackDocument {
    BenchDocument d{kStackWidth, kStackHeight};
    CachedView view;
    int middle = kNoLayer;
    StackDocument() {
        if (!d.ok) return;
        CVemoDoc& doc = d.doc;
        view.document = &doc;
        d.frame.activeView = &view;
        for (int i = 0; i < kStackLayers; ++i) {
            if (i > 0 && !doc.AddLayer(doc.CurLayer())) {
                d.ok = false;
                return;
            }
            LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
            for (int y = 0; y < r.height; ++y) {
                uint8_t* row = r.colourRows.get() + int64_t(y) * r.rowBytes;
                uint8_t* alpha = r.alphaPlane.get() + int64_t(y) * r.width;
                for (int x = 0; x < r.width; ++x) {
                    const uint32_t n = HashNoise(uint32_t(x + i * 7919), uint32_t(y));
                    row[x * 3] = uint8_t(n);
                    row[x * 3 + 1] = uint8_t(n >> 8);
                    row[x * 3 + 2] = uint8_t(n >> 16);
                    // Holes, ramps and opaque parts, as in the canvas benchmark's stack.
                    const bool hole = (x / 240 + y / 240 + i) % 3 == 0;
                    alpha[x] = i == 0 ? 255 : hole ? 0 : (i & 1) ? uint8_t(x * 255 / r.width) : 255;
                }
            }
            r.blendMode = uint8_t(i % 10 == 7 ? 2 : 0);
            if (i == kStackLayers / 2) middle = doc.CurLayer();
        }
        doc.SetCurrentLayer(middle);
        doc.CommitLayer(middle);
        doc.BeginEdit(middle);
        doc.SavePreviewBase(middle);
        doc.SetRedraw(false);
        view.Paint();
    }
};

// Arg 0: as the dialogs ran a step before, restoring and ending the bracket with a repaint
// of the whole view; arg 1: marking only the current layer and repainting what it changed.
void BM_BalancePreview40Layers(benchmark::State& st) {
    static StackDocument* stack = new StackDocument;
    if (!stack->d.ok) {
        st.SkipWithError("the document could not be made");
        return;
    }
    CVemoDoc& doc = stack->d.doc;
    const bool layerOnly = st.range(0) == 1;
    int k = 0;
    auto step = [&] {
        const int red = 10 + 20 * (k++ % 3);
        if (layerOnly) {
            doc.RestorePreviewFromCommitted();
            doc.ApplyColorBalance(red, -20, 10);
        } else {
            doc.RestoreCommittedLayer(true, doc.CurLayer());
            if (doc.BeginEdit(-1)) {
                doc.Engine()->ColorBalance(red, -20, 10, DocumentFixture::State(doc),
                                           doc.CurLayer());
                doc.EndEdit(-1, true);
            }
        }
        doc.SavePreviewBase(doc.CurLayer());
        stack->view.Paint();
    };
    // The step before leaves the view as the previous step of the same kind would.
    step();
    for (auto _ : st)
        step();
}
BENCHMARK(BM_BalancePreview40Layers)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->UseRealTime();

struct VipsFiles {
    BenchFolder folder;
    std::string big, tiny, out;
    bool ok = false;
};

// The layer's rows top row first in RGB order, as vips reads raw pixels.
VipsFiles& vipsFiles() {
    static VipsFiles files = [] {
        VipsFiles f;
        if (!RunQuietly("command -v vips") || !document().ok) return f;
        if (!f.folder.Make("bench_adjust")) return f;
        const LayerRecord& r = document().doc.State().layers[document().doc.CurLayer()];
        const std::vector<uint8_t> rgb =
            TopDownRgb(r.colourRows.get(), r.rowBytes, kWidth, kHeight);
        const std::string raw = (f.folder.dir / "in.raw").string();
        const std::string tinyRaw = (f.folder.dir / "tiny.raw").string();
        f.big = (f.folder.dir / "in.v").string();
        f.tiny = (f.folder.dir / "tiny.v").string();
        f.out = (f.folder.dir / "out.v").string();
        if (!WriteBenchFile(raw, rgb) || !WriteBenchFile(tinyRaw, {1, 2, 3}) ||
            !RunQuietly("vips rawload '" + raw + "' '" + f.big + "' " + std::to_string(kWidth) +
                        " " + std::to_string(kHeight) + " 3") ||
            !RunQuietly("vips rawload '" + tinyRaw + "' '" + f.tiny + "' 1 1 3"))
            return f;
        std::filesystem::remove(raw);
        f.ok = true;
        return f;
    }();
    return files;
}

void timeVips(benchmark::State& st, const std::string& key, const std::string& operation,
              bool tiny) {
    VipsFiles& f = vipsFiles();
    if (!f.ok) {
        st.SkipWithError("vips is not installed (Debian package libvips-tools)");
        return;
    }
    const std::string command = "VIPS_CONCURRENCY=1 vips " + operation + " '" +
                                (tiny ? f.tiny : f.big) + "' '" + f.out + "' " +
                                (operation == "linear" ? "1.157 9.9 --uchar" : "1");
    g_seconds[key] = TimeQuietCommand(st, command, "the vips command failed");
}

void BM_VipsLinear(benchmark::State& st) {
    timeVips(st, "vips linear", "linear", false);
}
BENCHMARK(BM_VipsLinear)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
void BM_VipsLinearOnePixel(benchmark::State& st) {
    timeVips(st, "vips linear 1px", "linear", true);
}
BENCHMARK(BM_VipsLinearOnePixel)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
void BM_VipsExtractBand(benchmark::State& st) {
    timeVips(st, "vips extract_band", "extract_band", false);
}
BENCHMARK(BM_VipsExtractBand)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
void BM_VipsExtractBandOnePixel(benchmark::State& st) {
    timeVips(st, "vips extract_band 1px", "extract_band", true);
}
BENCHMARK(BM_VipsExtractBandOnePixel)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

double seconds(const std::string& key) {
    const auto it = g_seconds.find(key);
    return it == g_seconds.end() ? 0.0 : it->second;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double copy = seconds("memcpy");
    std::printf("memcpy of the snapshot bytes: %.4f s\n", copy);
    for (const char* kind : {"brightness", "balance", "saturation", "stretch", "shadow"}) {
        const double routine = seconds(std::string(kind) + " routine");
        const double cycled = seconds(std::string(kind) + " cycle");
        if (routine <= 0 || cycled <= 0) continue;
        std::printf("%s: cycle %.4f s, routine %.4f s, ratio %.2f to routine + memcpy (target at "
                    "most 1.5)\n",
                    kind, cycled, routine, cycled / (routine + copy));
    }
    auto peer = [](const char* ours, const char* key) {
        const double mine = seconds(ours), theirs = seconds(key);
        const double start = seconds(std::string(key) + " 1px");
        if (mine <= 0 || theirs <= 0) return;
        const double net = theirs - start;
        std::printf("%s %.4f s; %s %.4f s (%.4f s past its start-up and read): ratio %.2f "
                    "(%.2f to its work alone; target at most 2)\n",
                    ours, mine, key, theirs, net, mine / theirs, net > 0 ? mine / net : 0.0);
    };
    peer("brightness routine", "vips linear");
    peer("split routine", "vips extract_band");
    if (seconds("channel opening") > 0)
        std::printf("channel viewer opening: %.4f s\n", seconds("channel opening"));
    return 0;
}
