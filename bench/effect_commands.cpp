// Every filter of the registry through the document's command on a small picture, as the
// effect strip's "실행" runs it: the committed layer back, then the filter's routine with
// its default values. A person waits this long between the click and the canvas repaint
// (the repaint of a 0.1 MP canvas is a small part of it), so the fixed cost of a command
// shows here, where the pixels are few.

#include "document/FilterTable.h"
#include "document/VemoDoc.h"

#include "bench/BenchSupport.h"
#include "bench/DocumentBench.h"
#include "platform/Rand15.h"
#include "platform/Utf.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Photograph-like: gradients with grain, so the edge and window passes have work to do.
void paint(BenchDocument& b) {
    LayerRecord& r = DocumentFixture::State(b.doc).layers[b.doc.CurLayer()];
    for (int y = 0; y < r.height; ++y) {
        uint8_t* row = r.colourRows.get() + int64_t(y) * r.rowBytes;
        for (int x = 0; x < r.width; ++x) {
            const uint32_t n = HashNoise(uint32_t(x), uint32_t(y));
            row[x * 3] = uint8_t(x * 200 / r.width + (n & 31));
            row[x * 3 + 1] = uint8_t(y * 180 / r.height + ((n >> 8) & 31));
            row[x * 3 + 2] = uint8_t((x + y) * 150 / (r.width + r.height) + ((n >> 16) & 31));
        }
    }
    b.doc.CommitLayer(b.doc.CurLayer());
}

BenchDocument& document(int width, int height) {
    static std::vector<std::unique_ptr<BenchDocument>> made;
    for (auto& d : made)
        if (d->doc.State().layers[d->doc.CurLayer()].width == width &&
            d->doc.State().layers[d->doc.CurLayer()].height == height)
            return *d;
    made.push_back(std::make_unique<BenchDocument>(width, height));
    if (made.back()->ok) paint(*made.back());
    return *made.back();
}

void runCommand(benchmark::State& st, const FilterEntry* filter, int width, int height) {
    BenchDocument& b = document(width, height);
    if (!b.ok) {
        st.SkipWithError("the document could not be made");
        return;
    }
    // A slider the strip does not show sends 0 (the threshold's second value is its mode).
    const auto value = [filter](int k) {
        const FilterSlider& s = filter->sliders[size_t(k)];
        return s.Enabled() ? s.defaultValue : 0;
    };
    for (auto _ : st) {
        Rand15::Reset();
        b.doc.RestorePreviewFromCommitted();
        b.doc.ApplyFilter(*filter, value(0), value(1), value(2));
        benchmark::DoNotOptimize(b.doc.State().workColour.get());
    }
    b.doc.RestorePreviewFromCommitted();
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<const FilterEntry*>& filters = Filters();
    struct Size {
        int width, height;
    };
    // The picture of the report and one of a tenth of a megapixel.
    for (Size size : {Size{227, 149}, Size{387, 258}}) {
        for (size_t i = 0; i < filters.size(); ++i) {
            const FilterEntry* f = filters[i];
            // The filter's place in the registry names the row; its Korean name is the label.
            std::string name = "BM_EffectCommand/" + std::to_string(i) + "/" +
                               std::to_string(size.width) + "x" + std::to_string(size.height);
            auto* bm = benchmark::RegisterBenchmark(name.c_str(), [f, size](benchmark::State& st) {
                st.SetLabel(Utf16ToUtf8(f->name));
                runCommand(st, f, size.width, size.height);
            });
            bm->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
