// The layer duplicate ("복제 레이어 만들기") of a 6000 x 4000 photograph, as the menu runs
// it, against the least a duplicate can do: a fresh layer, one copy of the layer's planes
// (colour, alpha, effect) into it and the history step a paste records, alone. Both run on
// one document with the photograph and one layer over it, and write their history where
// the program writes it. The history's file is written behind the command; the pause
// between two commands waits for it, and BM_LayerDuplicate24MPWritten times the command
// with that wait, which is what a history command met at once would wait.

#include "document/VemoDoc.h"

#include "bench/BenchSupport.h"
#include "bench/DocumentBench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

double g_command = 0;
double g_floor = 0;
double g_written = 0;

BenchDocument& photograph() {
    static BenchDocument b(kWidth, kHeight);
    static bool painted = false;
    if (b.ok && !painted) {
        painted = true;
        LayerRecord& r = DocumentFixture::State(b.doc).layers[b.doc.CurLayer()];
        for (int y = 0; y < r.height; ++y) {
            uint8_t* row = r.colourRows.get() + int64_t(y) * r.rowBytes;
            for (int x = 0; x < r.width; ++x) {
                const uint32_t n = HashNoise(uint32_t(x), uint32_t(y));
                row[x * 3] = uint8_t(x * 200 / r.width + (n & 31));
                row[x * 3 + 1] = uint8_t(y * 180 / r.height + ((n >> 8) & 31));
                row[x * 3 + 2] = uint8_t(n >> 16);
            }
        }
        b.doc.CommitLayer(b.doc.CurLayer());
    }
    return b;
}

// The photograph alone again, current, without a step.
void dropLayersAbove(BenchDocument& b) {
    const int head = b.doc.HeadLayer();
    while (b.doc.State().layers[head].NextLayer() != kNoLayer)
        b.doc.DeleteLayer(b.doc.State().layers[head].NextLayer(), false);
    b.doc.SetCurrentLayer(head);
}

void duplicate(benchmark::State& st, bool waitForTheWrite) {
    BenchDocument& b = photograph();
    if (!b.ok) {
        st.SkipWithError("the document could not be made");
        return;
    }
    dropLayersAbove(b);
    const int photo = b.doc.HeadLayer();
    for (auto _ : st) {
        b.doc.OnLayerDuplicate();
        if (waitForTheWrite) b.doc.FinishHistoryWrites();
        st.PauseTiming();
        b.doc.FinishHistoryWrites();
        if (b.doc.State().layers[photo].NextLayer() == kNoLayer) {
            st.SkipWithError("no duplicate was made");
            break;
        }
        dropLayersAbove(b);
        st.ResumeTiming();
    }
}

void BM_LayerDuplicate24MP(benchmark::State& st) {
    duplicate(st, false);
}

void BM_LayerDuplicate24MPWritten(benchmark::State& st) {
    duplicate(st, true);
}

void BM_LayerDuplicateFloor(benchmark::State& st) {
    BenchDocument& b = photograph();
    if (!b.ok) {
        st.SkipWithError("the document could not be made");
        return;
    }
    dropLayersAbove(b);
    const int photo = b.doc.HeadLayer();
    for (auto _ : st) {
        // A fresh layer each time, as the command makes one.
        if (!b.doc.AddLayer(photo)) {
            st.SkipWithError("no layer could be added");
            break;
        }
        const int copy = b.doc.CurLayer();
        const LayerRecord& from = b.doc.State().layers[photo];
        LayerRecord& to = DocumentFixture::State(b.doc).layers[copy];
        if (to.colourBytes != from.colourBytes || to.alphaBytes != from.alphaBytes) {
            st.SkipWithError("the layers differ in size");
            break;
        }
        std::memcpy(to.colourRows.get(), from.colourRows.get(), size_t(from.colourBytes));
        std::memcpy(to.alphaPlane.get(), from.alphaPlane.get(), size_t(from.alphaBytes));
        std::memcpy(to.effectPlane.get(), from.effectPlane.get(), size_t(from.alphaBytes));
        b.doc.PushUndo(u"복사물 붙이기", kUndoLayerPasted, copy);
        st.PauseTiming();
        b.doc.FinishHistoryWrites();
        dropLayersAbove(b);
        st.ResumeTiming();
    }
    dropLayersAbove(b);
}

// The median of each benchmark's repetitions, for the ratio printed at the end.
class KeepMedians : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate ||
                run.aggregate_name != "median")
                continue;
            const double seconds = run.GetAdjustedRealTime() / 1e3;
            const std::string name = run.run_name.function_name;
            if (name == "BM_LayerDuplicate24MP") g_command = seconds;
            if (name == "BM_LayerDuplicateFloor") g_floor = seconds;
            if (name == "BM_LayerDuplicate24MPWritten") g_written = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The history's writes make single runs swing; repetitions taken in turns share the swings.
BENCHMARK(BM_LayerDuplicate24MP)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(6)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LayerDuplicate24MPWritten)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(6)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LayerDuplicateFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(6)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // The history's files go to the program's own private folder under the cache folder,
    // on disk as the program writes them, and go with it at the exit.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    KeepMedians reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_command > 0 && g_floor > 0)
        std::printf(
            "layer duplicate, 24 MP: %.1f ms, floor %.1f ms, ratio %.2f (target at most 1.5)\n",
            g_command * 1e3, g_floor * 1e3, g_command / g_floor);
    if (g_written > 0)
        std::printf("layer duplicate, 24 MP, with its history file written: %.1f ms\n",
                    g_written * 1e3);
    return 0;
}
