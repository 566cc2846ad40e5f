// The absolute threshold of one 6000 x 4000 (24 MP) layer: the library pass alone, the
// document's run as the effect dialog makes it (every layer back from the committed
// snapshot, the edit bracket, the pass), and GraphicsMagick's
// `gm convert in.ppm -threshold 50% pbm:/dev/null` on the same pixels, which also reads
// the 72 MB file. Run with --benchmark_filter to pick; the peer needs the Debian package
// graphicsmagick.

#include "bench/BenchSupport.h"
#include "document/VemoDoc.h"
#include "image/ImageState.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"
#include "DocumentFakes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr double kMegapixels = double(kWidth) * kHeight / 1e6;

// A photograph-like layer: smooth ramps with noise, so that pixels fall on both sides.
void paintRamps(LayerRecord& r) {
    uint32_t seed = 12345;
    for (int y = 0; y < r.height; ++y) {
        uint8_t* row = r.colourRows.get() + size_t(y) * r.rowBytes;
        for (int x = 0; x < r.width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) & 31) - 16;
            row[x * 3] = uint8_t(std::clamp(x * 255 / kWidth + noise, 0, 255));
            row[x * 3 + 1] = uint8_t(std::clamp(y * 255 / kHeight + noise, 0, 255));
            row[x * 3 + 2] =
                uint8_t(std::clamp((x + y) * 255 / (kWidth + kHeight) - noise, 0, 255));
        }
    }
    std::fill(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes, uint8_t(255));
}

struct ThresholdDocument {
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc{frame.DocumentRoles()};
    bool ok = false;
    ThresholdDocument() {
        frame.activeView = &view;
        view.document = &doc;
        frame.m_nNewImageMode = 0;
        if (!doc.CreateBlankImage(kWidth, kHeight, 24, 0)) return;
        paintRamps(DocumentFixture::State(doc).layers[doc.CurLayer()]);
        doc.CommitLayer(doc.CurLayer());
        ok = true;
    }
};

ThresholdDocument& document() {
    static ThresholdDocument* d = new ThresholdDocument;
    return *d;
}

void BM_ZuGrimThreshold(benchmark::State& st) {
    ThresholdDocument& d = document();
    if (!d.ok) return st.SkipWithError("no 24 MP document");
    ImageState& s = DocumentFixture::State(d.doc);
    const int layer = d.doc.CurLayer();
    if (!d.doc.BeginEdit(layer)) return st.SkipWithError("no edit bracket");
    for (auto _ : st) {
        d.doc.Engine()->Threshold(128, s, s, layer);
        benchmark::DoNotOptimize(s.workColour[size_t(kWidth) * 3 * (kHeight / 2)]);
    }
    st.counters["MP/s"] =
        benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ZuGrimThreshold)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// What one run of the threshold dialog costs: the restore from the committed snapshot, the
// bracket's copies and the pass.
void BM_DocumentThreshold(benchmark::State& st) {
    ThresholdDocument& d = document();
    if (!d.ok) return st.SkipWithError("no 24 MP document");
    for (auto _ : st) {
        d.doc.ApplyThreshold(128, 2);
        benchmark::DoNotOptimize(d.doc.State().layers[d.doc.CurLayer()].colourRows[0]);
    }
    st.counters["MP/s"] =
        benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DocumentThreshold)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

struct PeerFile {
    BenchFolder folder;
    std::string path;
    bool ok = false;
};

// The document's layer as a binary PPM, top row first.
PeerFile& peerFile() {
    static PeerFile* file = [] {
        auto* f = new PeerFile;
        ThresholdDocument& d = document();
        if (!d.ok || !f->folder.Make("bench_threshold")) return f;
        const LayerRecord& r = d.doc.State().layers[d.doc.CurLayer()];
        const std::string header =
            "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        std::vector<uint8_t> bytes(header.begin(), header.end());
        bytes.resize(header.size() + size_t(kWidth) * kHeight * 3);
        uint8_t* out = bytes.data() + header.size();
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* row = r.colourRows.get() + size_t(kHeight - 1 - y) * r.rowBytes;
            for (int x = 0; x < kWidth; ++x, out += 3) {
                out[0] = row[x * 3 + 2];
                out[1] = row[x * 3 + 1];
                out[2] = row[x * 3];
            }
        }
        f->path = (f->folder.dir / "in.ppm").string();
        f->ok = WriteBenchFile(f->path, bytes);
        return f;
    }();
    return *file;
}

void timePeer(benchmark::State& st, const std::string& command) {
    if (!RunQuietly("command -v gm"))
        return st.SkipWithError("gm is not installed (Debian package graphicsmagick)");
    PeerFile& f = peerFile();
    if (!f.ok) return st.SkipWithError("cannot write the peer's input file");
    const std::string line =
        std::string(command).replace(command.find("IN"), 2, "'" + f.path + "'");
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!RunQuietly(line)) return st.SkipWithError(("failed: " + line).c_str());
        st.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    st.counters["MP/s"] =
        benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GmThreshold(benchmark::State& st) {
    timePeer(st, "gm convert IN -threshold 50% pbm:/dev/null");
}
BENCHMARK(BM_GmThreshold)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// The same on one thread, as our pass runs.
void BM_GmThresholdOneThread(benchmark::State& st) {
    timePeer(st, "OMP_NUM_THREADS=1 gm convert -limit threads 1 IN -threshold 50% pbm:/dev/null");
}
BENCHMARK(BM_GmThresholdOneThread)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Reading the file alone, the part of the peer's time that is not the threshold.
void BM_GmReadOnly(benchmark::State& st) {
    timePeer(st, "OMP_NUM_THREADS=1 gm convert -limit threads 1 IN -crop 1x1+0+0 pbm:/dev/null");
}
BENCHMARK(BM_GmReadOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
