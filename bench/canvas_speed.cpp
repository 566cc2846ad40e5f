// The canvas under a hand on big pictures: a 1920 x 1080 view over 40 layers of 4000 x 3000
// repainted through the view's composite cache after a dab on the middle layer at 100, 50
// and 25 % (and at 100 % with the cache built again, and with nothing above covering); one
// brush dab on that stack with its edit bracket and the repaint of its rectangle; one brush
// segment on a 6000 x 4000 layer with its edit bracket, beside the view's whole drag step and
// a memcpy of the planes that step copies; one blink of the marching ants, by its band and
// whole; one drag step of the circle tool, with the view's repaint of the current layer
// through the cache and with the whole document marked; the paint after a change of the
// stack, on one thread and on eight. The peak resident size is printed at the end.

#include "bench/BenchSupport.h"
#include "bench/DocumentBench.h"
#include "image/ImageState.h"
#include "image/LayerOrder.h"
#include "image/RowPool.h"
#include "image/ZuGrim.h"
#include "platform/Surface.h"
#include "res/CommandIds.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kLayers = 40;
constexpr int kMiddle = kLayers / 2;
constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

// Layer i: the head is an opaque photograph; above it photographs with holes and ramps,
// every fifth a text layer, blend modes and transparencies in turn, and one with a shadow.
void makeLayer(ImageState& s, int i) {
    LayerRecord& r = s.layers[i];
    const bool text = i % 5 == 3;
    r.inUse = r.visible = 1;
    r.kind = text ? kLayerText : kLayerRaster;
    r.blendMode = uint8_t(i == 0 ? 0 : (i % 10 == 7 ? 2 : i % 10 == 9 ? 3 : i % 13 == 5 ? 8 : 0));
    r.transparency = uint8_t(i % 4 == 1 ? 60 : 0);
    r.width = kWidth;
    r.height = kHeight;
    r.rowBytes = text ? kWidth : ZuGrim::CalcRowBytes(24, kWidth);
    r.colourBytes = r.rowBytes * kHeight;
    r.alphaBytes = kWidth * kHeight;
    r.colourRows = std::make_unique<uint8_t[]>(size_t(r.colourBytes));
    r.alphaPlane = std::make_unique<uint8_t[]>(size_t(r.alphaBytes));
    r.effectPlane = std::make_unique<uint8_t[]>(size_t(r.alphaBytes));
    r.textColour = 0x203080;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* colour = r.colourRows.get() + size_t(y) * size_t(r.rowBytes);
        uint8_t* alpha = r.alphaPlane.get() + size_t(y) * kWidth;
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t n = HashNoise(uint32_t(x + i * 7919), uint32_t(y));
            if (text) {
                // Glyph-like strokes: coverage in bands, nothing between them.
                const bool ink = ((x / 9 + y / 23 + i) % 4 == 0) && (y % 23) < 16;
                colour[x] = ink ? uint8_t(128 + (n & 127)) : 0;
                alpha[x] = colour[x];
                continue;
            }
            uint8_t* p = colour + x * 3;
            p[0] = uint8_t((x * 200 / kWidth + i * 17 + int(n & 15)) & 0xFF);
            p[1] = uint8_t((y * 180 / kHeight + i * 29 + int((n >> 4) & 15)) & 0xFF);
            p[2] = uint8_t(((x + y) * 150 / (kWidth + kHeight) + i * 41 + int((n >> 8) & 15)) & 0xFF);
            if (i == 0) {
                alpha[x] = 255;
            } else {
                const int cx = (x / 600) * 600 + 300, cy = (y / 600) * 600 + 300;
                const int dx = x - cx, dy = y - cy;
                const bool hole = ((x / 600 + y / 600 + i) % 3 == 0) && dx * dx + dy * dy < 250 * 250;
                alpha[x] = hole ? 0 : uint8_t((i & 1) ? x * 255 / (kWidth - 1) : 255);
            }
        }
    }
    if (i == kLayers - 3) {
        r.shadowSize = 8;
        r.shadowStrength = 60;
        r.shadowSoftness = 40;
        r.shadowColour = 0x101010;
        for (int k = 0; k < r.alphaBytes; ++k)
            r.effectPlane[size_t(k)] = r.alphaPlane[size_t(k)] > 180 ? 0 : uint8_t(r.alphaPlane[size_t(k)] / 2 + 20);
    }
    LayerOrder::SetLinks(r, {int16_t(i - 1), int16_t(i + 1 < kLayers ? i + 1 : -1)});
}

struct Stack {
    std::unique_ptr<ImageState> state = std::make_unique<ImageState>();
    ZuGrim engine{kFormatBmp};
    Stack() {
        ImageState& s = *state;
        s.canvasWidth = kWidth;
        s.canvasHeight = kHeight;
        s.bitsPerPixel = 24;
        s.imageBytes = ZuGrim::CalcRowBytes(24, kWidth) * kHeight;
        for (int i = 0; i < kLayers; ++i) makeLayer(s, i);
        // The work buffers and a whole selection, as the edit bracket of the middle layer has them.
        const LayerRecord& m = s.layers[kMiddle];
        s.workColour = std::make_unique<uint8_t[]>(size_t(m.colourBytes));
        s.workAlpha = std::make_unique<uint8_t[]>(size_t(m.alphaBytes));
        s.workSize = m.colourBytes;
        s.workAlphaBytes = m.alphaBytes;
        std::memcpy(s.workColour.get(), m.colourRows.get(), size_t(m.colourBytes));
        std::memcpy(s.workAlpha.get(), m.alphaPlane.get(), size_t(m.alphaBytes));
        s.selectionMask = std::make_unique<uint8_t[]>(size_t(m.alphaBytes));
        std::memset(s.selectionMask.get(), 1, size_t(m.alphaBytes));
        s.maskWidth = kWidth;
        s.maskHeight = kHeight;
        s.maskBytes = m.alphaBytes;
    }
};

Stack& stack() {
    static Stack* s = new Stack;
    return *s;
}

// The view's paint parameters for the canvas centred in a 1920 x 1080 client at zoom.
ZuGrim::DrawLayersParams viewParams(double zoom) {
    ZuGrim::DrawLayersParams p;
    p.startLayer = p.headLayer = 0;
    p.currentLayer = kMiddle;
    p.view = Rect{0, 0, kViewWidth, kViewHeight};
    p.zoomX = p.zoomY = zoom;
    // Scrolled to the middle of the canvas when it is larger than the view.
    p.surfaceOrigin = Point{std::max(0, int(kWidth * zoom - kViewWidth) / 2),
                            std::max(0, int(kHeight * zoom - kViewHeight) / 2)};
    return p;
}

// The copies of the edit bracket by rectangle: columns x0..x1-1, rows y0..y1-1.
void copyArea(ImageState& s, int layer, int x0, int y0, int x1, int y1, bool toWork) {
    const LayerRecord& r = s.layers[layer];
    for (int y = y0; y < y1; ++y) {
        uint8_t* layerColour = r.colourRows.get() + size_t(y) * size_t(r.rowBytes) + size_t(x0) * 3;
        uint8_t* workColour = s.workColour.get() + size_t(y) * size_t(r.rowBytes) + size_t(x0) * 3;
        uint8_t* layerAlpha = r.alphaPlane.get() + size_t(y) * size_t(r.width) + size_t(x0);
        uint8_t* workAlpha = s.workAlpha.get() + size_t(y) * size_t(r.width) + size_t(x0);
        const size_t n = size_t(x1 - x0);
        if (toWork) {
            std::memcpy(workColour, layerColour, n * 3);
            std::memcpy(workAlpha, layerAlpha, n);
        } else {
            std::memcpy(layerColour, workColour, n * 3);
            std::memcpy(layerAlpha, workAlpha, n);
        }
    }
}

// One default brush dab of size 20 at layer pixel (x, y), bracketed by its rectangle.
void dab(Stack& st, int x, int y, ColorRef colour) {
    constexpr int kReach = 21;
    const int x0 = std::max(0, x - kReach), x1 = std::min(kWidth, x + kReach + 1);
    const int y0 = std::max(0, y - kReach), y1 = std::min(kHeight, y + kReach + 1);
    copyArea(*st.state, kMiddle, x0, y0, x1, y1, true);
    st.engine.DrawLine(0, 0, x, y, x, y, colour, 20, *st.state, kMiddle, true, true, 1.0);
    copyArea(*st.state, kMiddle, x0, y0, x1, y1, false);
    st.state->MarkLayerChanged(kMiddle);
}

// The view's cache, made for the whole view as the view makes it.
void useCache(ZuGrim::DrawLayersParams& p, ZuGrim::CompositeCache& cache) {
    p.compositeCache = &cache;
    p.cacheArea = Rect{p.surfaceOrigin.x, p.surfaceOrigin.y, p.surfaceOrigin.x + kViewWidth,
                       p.surfaceOrigin.y + kViewHeight};
}

// Each iteration a dab on the middle layer (and what alsoChanged does), then the paint of
// the whole view.
template <typename Change>
void dabAndRepaint(benchmark::State& st, Stack& s, const ZuGrim::DrawLayersParams& p, Surface& view,
                   Change alsoChanged) {
    int k = 0;
    for (auto _ : st) {
        dab(s, kWidth / 2 + (k % 7) * 3, kHeight / 2, ColorRef(0x3060C0 + k));
        ++k;
        alsoChanged();
        view.FillRect(Rect{0, 0, kViewWidth, kViewHeight}, 0xFFFFFFFFu);
        s.engine.DrawLayers(*s.state, view, p);
        benchmark::DoNotOptimize(view.Bytes());
    }
}

// The whole view after the dab, through the view's cache as the previous paint left it.
void BM_Repaint40Layers(benchmark::State& st) {
    Stack& s = stack();
    const double zoom = double(st.range(0)) / 100.0;
    ZuGrim::DrawLayersParams p = viewParams(zoom);
    ZuGrim::CompositeCache cache;
    useCache(p, cache);
    Surface view(kViewWidth, kViewHeight);
    s.engine.DrawLayers(*s.state, view, p);
    dabAndRepaint(st, s, p, view, [] {});
}
BENCHMARK(BM_Repaint40Layers)->Arg(100)->Arg(50)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same paint when a layer below the current one changed too: the cache is built again,
// which is what a change of another layer, of the order or of the current layer costs.
void BM_Repaint40LayersRebuild(benchmark::State& st) {
    Stack& s = stack();
    ZuGrim::DrawLayersParams p = viewParams(double(st.range(0)) / 100.0);
    ZuGrim::CompositeCache cache;
    useCache(p, cache);
    Surface view(kViewWidth, kViewHeight);
    dabAndRepaint(st, s, p, view, [&s] { s.state->MarkLayerChanged(kMiddle - 1); });
}
BENCHMARK(BM_Repaint40LayersRebuild)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The paint after a change of the stack itself (a layer added, deleted or moved, a mode
// changed), which marks the whole document: every layer is folded into the cache again,
// on one thread and on the whole pool.
void BM_Repaint40LayersStackChange(benchmark::State& st) {
    Stack& s = stack();
    ZuGrim::DrawLayersParams p = viewParams(1.0);
    ZuGrim::CompositeCache cache;
    useCache(p, cache);
    Surface view(kViewWidth, kViewHeight);
    const RowPool::ThreadCountForScope pool(int(st.range(0)));
    s.engine.DrawLayers(*s.state, view, p);
    for (auto _ : st) {
        s.state->MarkChanged();
        view.FillRect(Rect{0, 0, kViewWidth, kViewHeight}, 0xFFFFFFFFu);
        s.engine.DrawLayers(*s.state, view, p);
        benchmark::DoNotOptimize(view.Bytes());
    }
}
BENCHMARK(BM_Repaint40LayersStackChange)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The cached paint where no layer above the current one covers any pixel (each of them a
// little transparent): every pixel they touch is blended through all of them again.
void BM_Repaint40LayersMixed(benchmark::State& st) {
    Stack& s = stack();
    ZuGrim::DrawLayersParams p = viewParams(double(st.range(0)) / 100.0);
    ZuGrim::CompositeCache cache;
    useCache(p, cache);
    std::vector<uint8_t> kept;
    for (int i = kMiddle + 1; i < kLayers; ++i) {
        kept.push_back(s.state->layers[i].transparency);
        s.state->layers[i].transparency = std::max<uint8_t>(1, s.state->layers[i].transparency);
    }
    Surface view(kViewWidth, kViewHeight);
    s.engine.DrawLayers(*s.state, view, p);
    dabAndRepaint(st, s, p, view, [] {});
    for (int i = kMiddle + 1; i < kLayers; ++i)
        s.state->layers[i].transparency = kept[size_t(i - kMiddle - 1)];
}
BENCHMARK(BM_Repaint40LayersMixed)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The dab and the paint of the viewport rectangle it shows in at 100 %, as the view's update
// region hands it to the paint.
void BM_BrushDab40Layers(benchmark::State& st) {
    Stack& s = stack();
    ZuGrim::DrawLayersParams p = viewParams(1.0);
    const Point scroll = p.surfaceOrigin;
    ZuGrim::CompositeCache cache;
    useCache(p, cache);
    {
        Surface view(kViewWidth, kViewHeight);
        s.engine.DrawLayers(*s.state, view, p);
    }
    int k = 0;
    for (auto _ : st) {
        const int x = kWidth / 2 + (k % 9) * 4, y = kHeight / 2 + (k % 5) * 3;
        dab(s, x, y, ColorRef(0x40A020 + k));
        ++k;
        // Layer (x, y) counts rows from the bottom; the view's rows run from the top.
        const int left = x - 22 - scroll.x, top = (kHeight - 1 - y) - 22 - scroll.y;
        Surface part(45, 45);
        part.FillRect(Rect{0, 0, 45, 45}, 0xFFFFFFFFu);
        p.surfaceOrigin = Point{left + scroll.x, top + scroll.y};
        s.engine.DrawLayers(*s.state, part, p);
        benchmark::DoNotOptimize(part.Bytes());
    }
}
BENCHMARK(BM_BrushDab40Layers)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kBigWidth = 6000;
constexpr int kBigHeight = 4000;

BenchDocument& bigDocument() {
    static BenchDocument* d = [] {
        auto* doc = new BenchDocument(kBigWidth, kBigHeight);
        doc->frame.m_nCurTool = Cmd::kBrush;
        doc->frame.m_nBrushWidth = 20;
        doc->frame.m_nBrushMode = 1;
        doc->frame.m_crForeground = MakeColorRef(200, 30, 30);
        return doc;
    }();
    return *d;
}

// One brush segment of 20 pixels with the document's edit bracket.
void BM_BrushSegment24MP(benchmark::State& st) {
    BenchDocument& d = bigDocument();
    if (!d.ok) {
        st.SkipWithError("no document");
        return;
    }
    int k = 0;
    for (auto _ : st) {
        const Point a{2000 + (k % 50) * 20, 2000}, b{a.x + 20, 2000 + (k % 3)};
        ++k;
        d.doc.DrawStroke(0, a, b, true);
        benchmark::DoNotOptimize(d.doc.State().layers[d.doc.CurLayer()].colourRows.get());
    }
}
BENCHMARK(BM_BrushSegment24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The canvas view's drag step around the segment: the committed layer back, the segment,
// and the commit.
void BM_BrushDragStep24MP(benchmark::State& st) {
    BenchDocument& d = bigDocument();
    if (!d.ok) {
        st.SkipWithError("no document");
        return;
    }
    const int layer = d.doc.CurLayer();
    int k = 0;
    for (auto _ : st) {
        const Point a{2000 + (k % 50) * 20, 2200}, b{a.x + 20, 2200};
        ++k;
        d.doc.RestoreCommittedLayer(true, layer);
        d.doc.DrawStroke(0, a, b, true);
        d.doc.CommitLayer(layer);
    }
}
BENCHMARK(BM_BrushDragStep24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same step as the view takes it while the layer holds what the last step committed:
// the segment, and the commit of its area.
void BM_BrushAreaStep24MP(benchmark::State& st) {
    BenchDocument& d = bigDocument();
    if (!d.ok) {
        st.SkipWithError("no document");
        return;
    }
    const int layer = d.doc.CurLayer();
    d.doc.RestoreCommittedLayer(true, layer);
    int k = 0;
    for (auto _ : st) {
        const Point a{2000 + (k % 50) * 20, 2400}, b{a.x + 20, 2400};
        ++k;
        d.doc.DrawStroke(0, a, b, true);
        if (!d.doc.CommitEditArea(layer)) d.doc.CommitLayer(layer);
    }
}
BENCHMARK(BM_BrushAreaStep24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer of the segment: one memcpy of the layer's colour and alpha planes.
void BM_PeerMemcpyLayer24MP(benchmark::State& st) {
    const size_t colour = size_t(ZuGrim::CalcRowBytes(24, kBigWidth)) * kBigHeight;
    const size_t alpha = size_t(kBigWidth) * kBigHeight;
    std::vector<uint8_t> a(colour, 1), b(colour, 2), c(alpha, 3), e(alpha, 4);
    for (auto _ : st) {
        std::memcpy(b.data(), a.data(), colour);
        std::memcpy(e.data(), c.data(), alpha);
        benchmark::DoNotOptimize(b.data());
        benchmark::DoNotOptimize(e.data());
    }
}
BENCHMARK(BM_PeerMemcpyLayer24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// One drag step of the circle tool on the middle layer at 100 %: the layer into the work
// buffers, the circle, the planes back, then the paint of the whole view as the view asks
// for it after a step that changed only the current layer (mark:1) and as it asked
// before, marking the whole document (mark:0).
void BM_CircleDragStep40Layers(benchmark::State& st) {
    Stack& s = stack();
    ImageState& state = *s.state;
    const bool layerOnly = st.range(0) != 0;
    ZuGrim::DrawLayersParams p = viewParams(1.0);
    ZuGrim::CompositeCache cache;
    useCache(p, cache);
    Surface view(kViewWidth, kViewHeight);
    s.engine.DrawLayers(state, view, p);
    const LayerRecord& m = state.layers[kMiddle];
    int k = 0;
    for (auto _ : st) {
        std::memcpy(state.workColour.get(), m.colourRows.get(), size_t(m.colourBytes));
        std::memcpy(state.workAlpha.get(), m.alphaPlane.get(), size_t(m.alphaBytes));
        s.engine.DrawCircle(kWidth / 2, kHeight / 2, 300 + (k % 5) * 7, ColorRef(0x2050A0 + k), 5,
                            state, kMiddle);
        ++k;
        std::memcpy(m.colourRows.get(), state.workColour.get(), size_t(m.colourBytes));
        std::memcpy(m.alphaPlane.get(), state.workAlpha.get(), size_t(m.alphaBytes));
        if (layerOnly)
            state.MarkLayerChanged(kMiddle);
        else
            state.MarkChanged();
        view.FillRect(Rect{0, 0, kViewWidth, kViewHeight}, 0xFFFFFFFFu);
        s.engine.DrawLayers(state, view, p);
        benchmark::DoNotOptimize(view.Bytes());
    }
}
BENCHMARK(BM_CircleDragStep40Layers)
    ->ArgName("mark")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One blink of the marching ants around a 400 x 300 selection on the middle layer at 100 %:
// the paint of the outline's band, as the view asks for it (band:1), and of the whole view
// (band:0).
void BM_AntsBlink40Layers(benchmark::State& st) {
    Stack& s = stack();
    ImageState& state = *s.state;
    constexpr int kLeft = 1800, kBottom = 1350, kSelWidth = 400, kSelHeight = 300, kMargin = 3;
    uint8_t* mask = state.selectionMask.get();
    std::memset(mask, 0, size_t(state.maskBytes));
    for (int y = kBottom; y < kBottom + kSelHeight; ++y)
        std::memset(mask + size_t(y) * kWidth + kLeft, 1, kSelWidth);
    const bool band = st.range(0) != 0;
    ZuGrim::DrawLayersParams p = viewParams(1.0);
    p.overlayMode = 1;
    p.drawToScreen = true;
    p.layerEffects = false;
    const int w = kSelWidth + 2 * kMargin, h = kSelHeight + 2 * kMargin;
    Surface surface(band ? w : kViewWidth, band ? h : kViewHeight);
    // The band's top-left in the scrolled view: the canvas is wider and taller than the view.
    if (band) p.surfaceOrigin = Point{kLeft - kMargin, kHeight - (kBottom + kSelHeight) - kMargin};
    p.redrawFlag = true;
    s.engine.DrawLayers(state, surface, p);
    p.redrawFlag = false;
    int phase = 0;
    for (auto _ : st) {
        p.antsPhase = phase ^= 1;
        surface.FillRect(Rect{0, 0, surface.Width(), surface.Height()}, 0xFFFFFFFFu);
        s.engine.DrawLayers(state, surface, p);
        benchmark::DoNotOptimize(surface.Bytes());
    }
    std::memset(mask, 1, size_t(state.maskBytes));
}
BENCHMARK(BM_AntsBlink40Layers)
    ->ArgName("band")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The history's files go to a private folder that goes with the run.
    BenchFolder home;
    if (home.Make("bench_canvas_speed")) setenv("BRISCA_HOME", home.dir.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        std::printf("peak resident size: %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
