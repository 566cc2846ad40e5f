// How the document's open, blur, save and layer duplicate grow with the picture: each on
// photographs of 1, 6, 24 and 96 MP, as the menu runs it. A step that grows as its pixels
// takes four times as long at 96 MP as at 24; the table at the end gives each step's
// seconds per MP and that ratio, which should stay within 1.2 of linear.
//
// The blur, save and duplicate run on one document of each size, opened once; the open
// runs last, since every document it closes sends the pool's kept planes back to the
// system, as closing does in the program.

#include "document/VemoDoc.h"
#include "platform/MemoryRoom.h"
#include "platform/Utf.h"

#include "DocumentFakes.h"
#include "bench/BenchSupport.h"
#include "bench/PhotoFiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

struct Size {
    int mp;
    int width;
    int height;
};
constexpr Size kSizes[] = {{1, 1224, 816}, {6, 3000, 2000}, {24, 6000, 4000}, {96, 12000, 8000}};

const Size& sizeOf(int mp) {
    for (const Size& s : kSizes)
        if (s.mp == mp) return s;
    return kSizes[0];
}

BenchFolder& folder() {
    static BenchFolder f;
    if (f.dir.empty()) f.Make("bench_growth");
    return f;
}

// The photograph of mp megapixels, written once; empty when it could not be.
const std::string& photo(int mp) {
    static std::map<int, std::string> made;
    auto found = made.find(mp);
    if (found != made.end()) return found->second;
    const Size& s = sizeOf(mp);
    std::string path = (folder().dir / ("photo" + std::to_string(mp) + ".jpg")).string();
    if (!WritePhotoJpeg(path, s.width, s.height)) path.clear();
    return made[mp] = path;
}

struct OpenDocument {
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc{frame.DocumentRoles()};
    bool ok = false;
    explicit OpenDocument(const std::string& path) {
        frame.activeView = &view;
        view.document = &doc;
        ok = !path.empty() && doc.OnOpenDocument(Utf8ToUtf16(path));
    }
};

OpenDocument& document(int mp) {
    static std::map<int, std::unique_ptr<OpenDocument>> open;
    std::unique_ptr<OpenDocument>& d = open[mp];
    if (!d) d = std::make_unique<OpenDocument>(photo(mp));
    return *d;
}

void BM_Open(benchmark::State& st) {
    const std::string& path = photo(int(st.range(0)));
    for (auto _ : st) {
        const OpenDocument d(path);
        if (!d.ok) {
            st.SkipWithError("the open failed");
            break;
        }
    }
}

void BM_Blur(benchmark::State& st) {
    OpenDocument& d = document(int(st.range(0)));
    if (!d.ok) {
        st.SkipWithError("the open failed");
        return;
    }
    for (auto _ : st)
        d.doc.ApplyBlur(3);
}

void BM_Save(benchmark::State& st) {
    OpenDocument& d = document(int(st.range(0)));
    const std::u16string out = Utf8ToUtf16((folder().dir / "saved.jpg").string());
    if (!d.ok) {
        st.SkipWithError("the open failed");
        return;
    }
    for (auto _ : st)
        if (!d.doc.SaveToFile(out)) {
            st.SkipWithError("the save failed");
            break;
        }
}

void BM_Duplicate(benchmark::State& st) {
    OpenDocument& d = document(int(st.range(0)));
    if (!d.ok) {
        st.SkipWithError("the open failed");
        return;
    }
    const int photoLayer = d.doc.HeadLayer();
    for (auto _ : st) {
        d.doc.OnLayerDuplicate();
        st.PauseTiming();
        const int copy = d.doc.State().layers[photoLayer].NextLayer();
        if (copy == kNoLayer) {
            st.SkipWithError("no duplicate was made");
            break;
        }
        d.doc.DeleteLayer(copy, false);
        d.doc.SetCurrentLayer(photoLayer);
        st.ResumeTiming();
    }
}

std::map<std::string, double> g_medians; // "open/24" -> seconds

class KeepMedians : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate &&
                run.aggregate_name == "median")
                g_medians[run.run_name.function_name.substr(std::string("BM_Growth/").size()) +
                          "/" + run.run_name.args] = run.GetAdjustedRealTime() / 1e3;
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    BenchFolder home;
    if (!std::getenv("BRISCA_HOME")) home.Make("bench_growth_home");
    if (!home.dir.empty()) setenv("BRISCA_HOME", home.dir.c_str(), 1);
    ReturnFreedPlanesToTheSystem(); // as the program does at its start
    const std::pair<const char*, void (*)(benchmark::State&)> steps[] = {
        {"blur", BM_Blur}, {"save", BM_Save}, {"duplicate", BM_Duplicate}, {"open", BM_Open}};
    for (const auto& [name, run] : steps) {
        benchmark::internal::Benchmark* b =
            benchmark::RegisterBenchmark((std::string("BM_Growth/") + name).c_str(), run);
        for (const Size& s : kSizes)
            b->Arg(s.mp);
        b->ArgName("MP")
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    int count = argc;
    benchmark::Initialize(&count, argv);
    if (benchmark::ReportUnrecognizedArguments(count, argv)) return 1;
    KeepMedians reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%-10s %12s %12s %12s %12s  %s\n", "step", "1 MP s/MP", "6 MP s/MP", "24 MP s/MP",
                "96 MP s/MP", "96 / (4 x 24) (target <= 1.2)");
    for (const auto& [name, run] : steps) {
        (void)run;
        std::printf("%-10s", name);
        for (const Size& s : kSizes) {
            const auto found = g_medians.find(std::string(name) + "/MP:" + std::to_string(s.mp));
            if (found == g_medians.end())
                std::printf(" %12s", "-");
            else
                std::printf(" %12.4f", found->second / s.mp);
        }
        const auto at24 = g_medians.find(std::string(name) + "/MP:24");
        const auto at96 = g_medians.find(std::string(name) + "/MP:96");
        if (at24 != g_medians.end() && at96 != g_medians.end() && at24->second > 0)
            std::printf("  %.2f", at96->second / (4 * at24->second));
        std::printf("\n");
    }
    return 0;
}
