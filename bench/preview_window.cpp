// The adjustment dialogs' previews at the window on a 6000 x 4000 picture: the real dialog
// beside a real canvas view of 1366 x 620 (the child window maximised on a 1366 x 768
// screen) at 100 %, a slider or marker let go (or the shadow's preview button) and the
// events run until the canvas has repainted. Beside each: the routine alone on the same
// layer plus the view's repaint of what it changed, the least a preview can do. Each row at
// 1 and 8 threads of the row pool ("/threads:N"); the saturation and the shadow, whose
// routines went onto the pool, also beside their plain single-threaded rule, the routine as
// it ran before, on the same layer.

#include "DocumentFakes.h"

#include "bench/QtBench.h"
#include "dialogs/BrightContrastDialog.h"
#include "dialogs/ColourAdjustDialog.h"
#include "dialogs/HistogramDialog.h"
#include "dialogs/LayerEffectDialog.h"
#include "document/CanvasTools.h"
#include "image/EffectPixels.h"
#include "image/RowPool.h"
#include "res/DialogIds.h"
#include "shell/qt/VemoView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kViewWidth = 1366;
constexpr int kViewHeight = 620;

// Counts the view's paints, so a preview is timed until its repaint is on the canvas.
struct PaintCounter : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

struct Scene {
    Scene() : doc(frame.DocumentRoles()) {
        frame.m_strChildTitle = u"bench";
        frame.m_nCurTool = -1;
        ok = doc.CreateBlankImage(kWidth, kHeight, 24, 2);
        if (!ok) return;
        LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
        PaintNoise(r, 41);
        // An opaque middle with a soft edge, so the shadow has an outline to follow.
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                r.alphaPlane[int64_t(y) * r.width + x] =
                    (x > 300 && x < 5700 && y > 300 && y < 3700) ? 255 : 0;
        doc.CommitLayer(doc.CurLayer());
        doc.BeginEdit(doc.CurLayer());
        doc.SavePreviewBase(doc.CurLayer());
        view = std::make_unique<CVemoView>(frame, doc, &tools, CVemoView::Hooks{});
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(kViewWidth, kViewHeight);
        frame.activeView = view.get();
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
        view->OnUpdate(DocumentView::kHintCanvasChanged);
        view->viewport()->installEventFilter(&counter);
        settle();
    }
    ~Scene() {
        frame.activeView = nullptr;
        view.reset();
    }
    // Runs the events until the view has painted what was asked (or nothing was asked).
    void settle() {
        const int before = counter.paints;
        QApplication::processEvents();
        for (int i = 0; i < 50 && counter.paints == before; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // Puts the committed layer back and repaints, untimed, between rows.
    void reset() {
        doc.RestorePreviewFromCommitted();
        doc.SavePreviewBase(doc.CurLayer());
        settle();
    }
    LayerRecord& layer() { return DocumentFixture::State(doc).layers[doc.CurLayer()]; }

    FakeFrame frame;
    CVemoDoc doc;
    CanvasTools tools;
    std::unique_ptr<CVemoView> view;
    PaintCounter counter;
    bool ok = false;
};

// Made by main, living until it returns, so that Qt shuts down before the statics.
QApplication* g_app = nullptr;
std::unique_ptr<Scene> g_scene;

Scene* scene(benchmark::State& st) {
    if (!g_scene) g_scene = std::make_unique<Scene>();
    if (!g_scene->ok) {
        st.SkipWithError("no memory for the picture");
        return nullptr;
    }
    return g_scene.get();
}

std::map<std::string, double> g_ms;

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The row's thread count, as its name ends.
std::string threadsKey(const benchmark::State& st) {
    return "/threads:" + std::to_string(st.range(0));
}

// One preview a round, each with a value other than the last, and its repaint.
void timeAtWindow(benchmark::State& st, const std::string& key, Scene& s,
                  const std::function<void(int round)>& preview) {
    const RowPool::ThreadCountForScope pool(int(st.range(0)));
    s.reset();
    int round = 0;
    preview(round++); // the first preview leaves the layer as the later ones find it
    s.settle();
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        preview(round++);
        s.settle();
        total += seconds(t0);
    }
    g_ms[key + " window" + threadsKey(st)] = 1000 * total / double(st.iterations());
    s.reset();
}

// The routine alone on the work buffers of the committed layer, then the layer as it made
// it and the view's repaint of the viewport it shows in; the copies between are untimed.
void timeRoutine(benchmark::State& st, const std::string& key, Scene& s,
                 const std::function<void(int round)>& routine) {
    const RowPool::ThreadCountForScope pool(int(st.range(0)));
    s.reset();
    CVemoDoc& doc = s.doc;
    double total = 0;
    int round = 0;
    for (auto _ : st) {
        doc.BeginEdit(-1);
        auto t0 = std::chrono::steady_clock::now();
        routine(round++);
        total += seconds(t0);
        doc.EndEdit(-1, false);
        doc.MarkLayerChanged(doc.CurLayer());
        t0 = std::chrono::steady_clock::now();
        s.view->viewport()->repaint();
        total += seconds(t0);
    }
    g_ms[key + " routine" + threadsKey(st)] = 1000 * total / double(st.iterations());
    s.reset();
}

// A slider let go at value, as the pair hears a thumb released.
void releaseSlider(QSlider* slider, int value) {
    slider->setSliderDown(true);
    slider->setValue(value);
    slider->setSliderDown(false);
}

#define WINDOW_ROWS(Window, Routine)                                                               \
    BENCHMARK(Window)                                                                              \
        ->ArgName("threads")                                                                       \
        ->Arg(1)                                                                                   \
        ->Arg(8)                                                                                   \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(6)                                                                            \
        ->UseRealTime();                                                                           \
    BENCHMARK(Routine)                                                                             \
        ->ArgName("threads")                                                                       \
        ->Arg(1)                                                                                   \
        ->Arg(8)                                                                                   \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(6)                                                                            \
        ->UseRealTime();

// ---- Brightness and contrast: brightness +30 and +40 in turn.

void BM_BrightnessPreviewAtWindow(benchmark::State& st) {
    Scene* s = scene(st);
    if (!s) return;
    CDlg_BrigCont dialog(s->frame, s->frame, QApplication::font(), QApplication::font());
    dialog.OnInitDialog();
    dialog.show();
    timeAtWindow(st, "brightness", *s,
                 [&](int round) { releaseSlider(dialog.Slider(false), 30 + 10 * (round & 1)); });
}
void BM_BrightnessRoutineAndRepaint(benchmark::State& st) {
    Scene* s = scene(st);
    if (!s) return;
    timeRoutine(st, "brightness", *s, [&](int round) {
        s->doc.Engine()->BrightnessContrast(DocumentFixture::State(s->doc), s->doc.CurLayer(),
                                            30 + 10 * (round & 1), 0, 255);
    });
}
WINDOW_ROWS(BM_BrightnessPreviewAtWindow, BM_BrightnessRoutineAndRepaint)

// ---- Colour balance (red +30 and +40) and saturation (+40 and +50).

void BM_BalancePreviewAtWindow(benchmark::State& st) {
    Scene* s = scene(st);
    if (!s) return;
    CDlg_RGBColor dialog(s->frame, s->frame, s->frame.prompter, QApplication::font(),
                         QApplication::font());
    dialog.OnInitDialog();
    dialog.show();
    timeAtWindow(st, "balance", *s, [&](int round) {
        releaseSlider(dialog.Slider(CDlg_RGBColor::kRedField), 30 + 10 * (round & 1));
    });
}
void BM_BalanceRoutineAndRepaint(benchmark::State& st) {
    Scene* s = scene(st);
    if (!s) return;
    timeRoutine(st, "balance", *s, [&](int round) {
        s->doc.Engine()->ColorBalance(30 + 10 * (round & 1), 0, 0, DocumentFixture::State(s->doc),
                                      s->doc.CurLayer());
    });
}
WINDOW_ROWS(BM_BalancePreviewAtWindow, BM_BalanceRoutineAndRepaint)

void BM_SaturationPreviewAtWindow(benchmark::State& st) {
    Scene* s = scene(st);
    if (!s) return;
    CDlg_RGBColor dialog(s->frame, s->frame, s->frame.prompter, QApplication::font(),
                         QApplication::font());
    dialog.OnInitDialog();
    dialog.show();
    timeAtWindow(st, "saturation", *s, [&](int round) {
        releaseSlider(dialog.Slider(CDlg_RGBColor::kSaturationField), 40 + 10 * (round & 1));
    });
}
void BM_SaturationRoutineAndRepaint(benchmark::State& st) {
    Scene* s = scene(st);
    if (!s) return;
    timeRoutine(st, "saturation", *s, [&](int round) {
        s->doc.Engine()->AdjustSaturation(DocumentFixture::State(s->doc), s->doc.CurLayer(),
                                          40 + 10 * (round & 1));
    });
}
WINDOW_ROWS(BM_SaturationPreviewAtWindow, BM_SaturationRoutineAndRepaint)

// The saturation as it ran before its rows went onto the pool: each pixel through the two
// colour conversions and a selection-limited paint, on one thread.
void plainSaturation(ZuGrim& engine, ImageState& state, int layer, int amount) {
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        const double v = (double(amount) + 100.0) * (i - 128) / 100.0 + 128.5;
        table[i] = !(v > 0.0) ? 0 : v >= 255.0 ? 255 : uint8_t(int(v));
    }
    EffectPixels px(engine, state, layer);
    if (!px.Valid()) return;
    for (int y = 0; y < px.Height(); ++y)
        for (int x = 0; x < px.Width(); ++x) {
            const uint32_t yuv = ZuGrim::RGBToYUV(nullptr, px.Colour(x, y));
            px.Paint(x, y,
                     ZuGrim::YUVToRGB(nullptr, (yuv & 0xFF0000) |
                                                   (uint32_t(table[(yuv >> 8) & 0xFF]) << 8) |
                                                   table[yuv & 0xFF]),
                     true);
        }
}
void BM_SaturationPlainRuleAndRepaint(benchmark::State& st) {
    Scene* s = scene(st);
    if (!s) return;
    timeRoutine(st, "saturation plain", *s, [&](int round) {
        plainSaturation(*s->doc.Engine(), DocumentFixture::State(s->doc), s->doc.CurLayer(),
                        40 + 10 * (round & 1));
    });
}
BENCHMARK(BM_SaturationPlainRuleAndRepaint)
    ->ArgName("threads")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->UseRealTime();

// ---- The histogram's stretch: the high marker let go at 200 and 210 of the luminance.

void BM_HistogramPreviewAtWindow(benchmark::State& st) {
    Scene* s = scene(st);
    if (!s) return;
    CDlg_Histogram dialog(s->frame, s->frame, QApplication::font(), QApplication::font());
    dialog.OnInitDialog();
    dialog.show();
    const int y = (CDlg_Histogram::kStripTop + CDlg_Histogram::kStripBottom) / 2;
    timeAtWindow(st, "histogram", *s, [&](int round) {
        const QPoint at(CDlg_Histogram::kStripLeft + 200 + 10 * (round & 1), y);
        QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::NoModifier, at);
    });
}
void BM_HistogramRoutineAndRepaint(benchmark::State& st) {
    Scene* s = scene(st);
    if (!s) return;
    timeRoutine(st, "histogram", *s, [&](int round) {
        s->doc.Engine()->AutoLevels(DocumentFixture::State(s->doc), s->doc.CurLayer(), 0, 0,
                                    200 + 10 * (round & 1), 0);
    });
}
WINDOW_ROWS(BM_HistogramPreviewAtWindow, BM_HistogramRoutineAndRepaint)

// ---- The drop shadow: its preview button with the size at 7 and 8 in turn.

void BM_ShadowPreviewAtWindow(benchmark::State& st) {
    Scene* s = scene(st);
    if (!s) return;
    CDlg_LayerEffect dialog({.placement = s->frame, .windows = s->frame, .answers = s->frame},
                            QApplication::font());
    dialog.OnInitDialog();
    dialog.show();
    QLineEdit* size = dialog.Edit(DialogId::LayerEffect::kSize);
    timeAtWindow(st, "shadow", *s, [&](int round) {
        size->setText(QString::number(7 + (round & 1)));
        dialog.OnPreview();
    });
    s->layer().shadowSize = 0;
}
void BM_ShadowRoutineAndRepaint(benchmark::State& st) {
    Scene* s = scene(st);
    if (!s) return;
    LayerRecord& r = s->layer();
    r.shadowStrength = 70;
    r.shadowSoftness = 50;
    timeRoutine(st, "shadow", *s, [&](int round) {
        r.shadowSize = uint8_t(7 + (round & 1));
        if (!s->doc.Engine()->BuildLayerEffectMask(DocumentFixture::State(s->doc),
                                                   s->doc.CurLayer(), r.shadowSize, 0.0))
            std::abort();
    });
    r.shadowSize = 0;
}
WINDOW_ROWS(BM_ShadowPreviewAtWindow, BM_ShadowRoutineAndRepaint)

// The shadow's plane as it was built before its rows went onto the pool: one pass down the
// layer, the column sums moved a row at a time, on one thread.
void plainShadowPlane(ImageState& state, int layer, int size) {
    LayerRecord& r = state.layers[layer];
    const int w = r.width, h = r.height;
    const uint8_t* alpha = r.alphaPlane.get();
    uint8_t* effect = r.effectPlane.get();
    const float strength = ZuGrim::ShadowStrengthFactor(r);
    const float softness = ZuGrim::ShadowSoftnessDivisor(r, size);
    // Angle 0, turned as the routine turns it at each pixel.
    const double angle = 0.0;
    const double cosine = std::cos(angle * 0.01745328888888889);
    const double sine = std::sin(angle * 0.01745328888888889);
    auto truncated = [](double v, int fallback) {
        if (std::isnan(v)) return fallback;
        if (v <= double(INT_MIN)) return INT_MIN;
        if (v >= double(INT_MAX)) return INT_MAX;
        return int(v);
    };
    auto meanOfBlock = [&](int cx, int cy) {
        int sum = 0;
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
                if (y >= 0 && y < h && x >= 0 && x < w) sum += alpha[int64_t(y) * w + x];
        return sum / 9;
    };
    std::vector<int32_t> columns(size_t(w), 0);
    std::vector<int64_t> prefix(size_t(w) + 1, 0);
    auto addRow = [&](int64_t row, int sign) {
        if (row < 0 || row >= h) return;
        for (int x = 0; x < w; ++x)
            columns[size_t(x)] += sign * alpha[row * w + x];
    };
    for (int64_t row = 0; row <= std::min<int64_t>(size - 2, h - 1); ++row)
        addRow(row, 1);
    for (int y = 0; y < h; ++y) {
        addRow(int64_t(y) + size - 1, 1);
        addRow(int64_t(y) - size - 1, -1);
        const uint8_t* a = alpha + int64_t(y) * w;
        bool any = false;
        for (int x = 0; x < w && !any; ++x)
            any = a[x] <= 180;
        if (!any) continue;
        for (int x = 0; x < w; ++x)
            prefix[size_t(x) + 1] = prefix[size_t(x)] + columns[size_t(x)];
        for (int x = 0; x < w; ++x) {
            if (a[x] > 180) continue;
            const int64_t lo = std::max<int64_t>(0, int64_t(x) - size);
            const int64_t hi = std::min<int64_t>(w, int64_t(x) + size);
            const float cover =
                std::min(1.0f, float(prefix[size_t(hi)] - prefix[size_t(lo)]) / 255.0f / softness);
            const int castX = truncated(cosine * size + x, x);
            const int castY = truncated(-sine * size + y, y);
            float v = 255.0f * cover * (float(meanOfBlock(castX, castY)) / 255.0f * strength);
            v = std::clamp(v, 0.0f, 255.0f);
            effect[int64_t(y) * w + x] = uint8_t(int(v));
        }
    }
}
void BM_ShadowPlainRuleAndRepaint(benchmark::State& st) {
    Scene* s = scene(st);
    if (!s) return;
    LayerRecord& r = s->layer();
    r.shadowStrength = 70;
    r.shadowSoftness = 50;
    timeRoutine(st, "shadow plain", *s, [&](int round) {
        r.shadowSize = uint8_t(7 + (round & 1));
        plainShadowPlane(DocumentFixture::State(s->doc), s->doc.CurLayer(), r.shadowSize);
    });
    r.shadowSize = 0;
}
BENCHMARK(BM_ShadowPlainRuleAndRepaint)
    ->ArgName("threads")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->UseRealTime();

double msOf(const std::string& key) {
    const auto it = g_ms.find(key);
    return it == g_ms.end() ? 0.0 : it->second;
}

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(
        argc, argv,
        [&] {
            g_scene.reset();
            for (const char* kind :
                 {"brightness", "balance", "saturation", "histogram", "shadow"}) {
                for (const char* threads : {"/threads:1", "/threads:8"}) {
                    const double window = msOf(std::string(kind) + " window" + threads);
                    const double routine = msOf(std::string(kind) + " routine" + threads);
                    if (window <= 0 || routine <= 0) continue;
                    std::printf("%s%s: at the window %.1f ms, routine and repaint %.1f ms, ratio "
                                "%.2f (target at most 1.5)\n",
                                kind, threads, window, routine, window / routine);
                }
                const double plain = msOf(std::string(kind) + " plain routine/threads:1");
                if (plain <= 0) continue;
                for (const char* threads : {"/threads:1", "/threads:8"}) {
                    const double routine = msOf(std::string(kind) + " routine" + threads);
                    if (routine > 0)
                        std::printf("%s%s: routine and repaint %.1f ms beside the plain "
                                    "single-threaded rule's %.1f ms: %.2fx faster\n",
                                    kind, threads, routine, plain, plain / routine);
                }
            }
        },
        &g_app);
}
