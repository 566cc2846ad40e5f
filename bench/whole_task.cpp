// A whole task as a person does it, through the document: open a 6000 x 4000 JPEG, one step
// (box blur 3, median 3, rotate 30, resize 50 %), save it as a progressive JPEG of 4:4:4
// samples; beside vips, GraphicsMagick and ImageMagick 6 doing the same on the same file as
// processes. Each at 1 and 8 threads: ours through the row pool's count, the peers through
// VIPS_CONCURRENCY, MAGICK_THREAD_LIMIT and OMP_NUM_THREADS.
//
// Every row reports its user and system CPU seconds beside the wall time, and ours the
// phases, each with its own CPU seconds: the open (decode and the layer), the step (with
// its history step), the save (the flat picture and the encode). Repetitions run
// interleaved; the table at the end gives medians and the ratios.
//
// The program writes every JPEG at its one quality (its quality byte 150, which libjpeg
// takes as 100), so the peers are asked for 100 as well: the same work on the same file.

#include "document/HistorySteps.h"
#include "document/VemoDoc.h"
#include "image/FormatTable.h"
#include "image/RowPool.h"
#include "image/ZuGrim.h"
#include "platform/MemoryRoom.h"
#include "platform/PlanePool.h"
#include "platform/Utf.h"

#include "DocumentFakes.h"
#include "bench/BenchSupport.h"
#include "bench/PhotoFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kPeerQuality = 100;

struct TaskStep {
    const char* name;
    void (*ours)(CVemoDoc&);
    // The peers' arguments between the input and the output; IN, OUT and MAT are replaced.
    const char* vips;
    const char* gm;
    const char* im;
};

const TaskStep kSteps[] = {
    {"blur3", [](CVemoDoc& d) { d.ApplyBlur(3); }, "conv IN OUT MAT --precision integer",
     "convert -limit threads T IN -convolve 1,1,1,1,1,1,1,1,1 OUT",
     "-limit thread T IN -statistic Mean 3x3 OUT"},
    {"median3", [](CVemoDoc& d) { d.ApplyNoiseRemovalA(3); }, "rank IN OUT 3 3 4",
     "convert -limit threads T IN -median 1 OUT", "-limit thread T IN -statistic Median 3x3 OUT"},
    {"rotate30", [](CVemoDoc& d) { (void)d.RotateCommand(kStepFreeRotation, 30, true); },
     "rotate IN OUT 30", "convert -limit threads T IN -rotate 30 OUT",
     "-limit thread T IN -rotate 30 OUT"},
    {"resize50", [](CVemoDoc& d) { (void)d.ApplyImageSize(72, kWidth / 2, kHeight / 2); },
     "shrink IN OUT 2 2", "convert -limit threads T IN -filter Box -resize 50% OUT",
     "-limit thread T IN -filter Box -resize 50% OUT"},
};

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

struct TaskFiles {
    BenchFolder folder;
    std::string input;
    std::string box;
    bool ok = false;
};

TaskFiles& files() {
    static TaskFiles f;
    if (!f.folder.dir.empty()) return f;
    if (!f.folder.Make("bench_whole_task")) return f;
    f.input = (f.folder.dir / "photo.jpg").string();
    f.box = (f.folder.dir / "box3.mat").string();
    // vips's 3 x 3 box: the sum of the taps over 9.
    const std::string box = "3 3 9 0\n1 1 1\n1 1 1\n1 1 1\n";
    f.ok = WritePhotoJpeg(f.input, kWidth, kHeight) &&
           WriteBenchFile(f.box, std::vector<uint8_t>(box.begin(), box.end()));
    return f;
}

double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// CPU seconds and the pages touched for the first time (minor faults).
struct CpuTimes {
    double user = 0;
    double system = 0;
    double faults = 0;
};

CpuTimes ownCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {seconds(u.ru_utime), seconds(u.ru_stime), double(u.ru_minflt)};
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_WholeTask(benchmark::State& st, const TaskStep* step) {
    TaskFiles& f = files();
    if (!f.ok) {
        st.SkipWithError("the photograph could not be made");
        return;
    }
    const RowPool::ThreadCountForScope threads(int(st.range(0)));
    const std::u16string input = Utf8ToUtf16(f.input);
    const std::u16string output = Utf8ToUtf16((f.folder.dir / "ours.jpg").string());
    // Per phase (open, step, save, close): wall, user and system seconds, first touches.
    constexpr int kPhases = 4;
    double wall[kPhases] = {}, users[kPhases] = {}, system[kPhases] = {}, faults[kPhases] = {};
    double user = 0;
    for (auto _ : st) {
        FakeFrame frame;
        FakeView view;
        CpuTimes mark = ownCpu();
        Clock::time_point t = Clock::now();
        const CpuTimes first = mark;
        const auto endPhase = [&](int phase) {
            const CpuTimes now = ownCpu();
            wall[phase] += since(t);
            users[phase] += now.user - mark.user;
            system[phase] += now.system - mark.system;
            faults[phase] += now.faults - mark.faults;
            mark = now;
            t = Clock::now();
        };
        {
            CVemoDoc doc(frame.DocumentRoles());
            frame.activeView = &view;
            view.document = &doc;
            if (!doc.OnOpenDocument(input)) {
                st.SkipWithError("the open failed");
                break;
            }
            endPhase(0);
            step->ours(doc);
            endPhase(1);
            if (!doc.SaveToFile(output)) {
                st.SkipWithError("the save failed");
                break;
            }
            endPhase(2);
            frame.activeView = nullptr;
        }
        endPhase(3);
        user += mark.user - first.user;
    }
    const double n = double(std::max<benchmark::IterationCount>(st.iterations(), 1));
    const char* const names[kPhases] = {"open", "step", "save", "close"};
    double allSystem = 0, allFaults = 0;
    for (int p = 0; p < kPhases; ++p) {
        st.counters[std::string(names[p]).append("_s")] = wall[p] / n;
        st.counters[std::string(names[p]).append("_user")] = users[p] / n;
        st.counters[std::string(names[p]).append("_sys")] = system[p] / n;
        st.counters[std::string(names[p]).append("_faults")] = faults[p] / n;
        allSystem += system[p];
        allFaults += faults[p];
    }
    st.counters["user_s"] = user / n;
    st.counters["sys_s"] = allSystem / n;
    st.counters["faults"] = allFaults / n;
}

// Runs the command with the thread settings of the peers, its output thrown away; its own
// CPU times through wait4.
bool runPeer(const std::vector<std::string>& argv, int threads, CpuTimes& cpu) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("VIPS_CONCURRENCY=", 0) != 0 &&
            entry.rfind("MAGICK_THREAD_LIMIT=", 0) != 0 && entry.rfind("OMP_NUM_THREADS=", 0) != 0)
            env.push_back(entry);
    }
    for (const char* name : {"VIPS_CONCURRENCY=", "MAGICK_THREAD_LIMIT=", "OMP_NUM_THREADS="})
        env.push_back(name + std::to_string(threads));
    std::vector<char*> envp, args;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (std::string& a : argCopy)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    rusage u{};
    if (wait4(child, &status, 0, &u) != child) return false;
    cpu.user += seconds(u.ru_utime);
    cpu.system += seconds(u.ru_stime);
    cpu.faults += double(u.ru_minflt);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Peer(benchmark::State& st, const TaskStep* step, const char* tool) {
    TaskFiles& f = files();
    if (!f.ok) {
        st.SkipWithError("the photograph could not be made");
        return;
    }
    const int threads = int(st.range(0));
    const std::string out = (f.folder.dir / "peer.jpg").string();
    const std::string quality = std::to_string(kPeerQuality);
    const std::string name = tool;
    std::string line = name == "vips" ? "vips " : name == "gm" ? "gm " : "convert-im6.q16 ";
    line.append(name == "vips" ? step->vips : name == "gm" ? step->gm : step->im);
    // The placeholders are whole words, so a path that holds their letters stays as it is.
    std::vector<std::string> argv;
    for (const std::string& word : words(line)) {
        if (word == "IN") {
            argv.push_back(f.input);
        } else if (word == "MAT") {
            argv.push_back(f.box);
        } else if (word == "T") {
            argv.push_back(std::to_string(threads));
        } else if (word == "OUT" && name == "vips") {
            argv.push_back(out);
            argv.back().append("[Q=").append(quality).append(",interlace,subsample_mode=off]");
        } else if (word == "OUT") {
            for (const char* option : {"-quality", quality.c_str(), "-sampling-factor", "1x1",
                                       "-interlace", name == "gm" ? "Line" : "JPEG", out.c_str()})
                argv.push_back(option);
        } else {
            argv.push_back(word);
        }
    }
    CpuTimes cpu;
    for (auto _ : st)
        if (!runPeer(argv, threads, cpu)) {
            st.SkipWithError(std::string("the peer failed: ").append(line).c_str());
            break;
        }
    const double n = double(std::max<benchmark::IterationCount>(st.iterations(), 1));
    st.counters["user_s"] = cpu.user / n;
    st.counters["sys_s"] = cpu.system / n;
    st.counters["faults"] = cpu.faults / n;
}

// Medians of the repetitions, by name, for the table at the end.
struct Median {
    double wall = 0;
    std::map<std::string, double> counters;
    double operator[](const std::string& name) const {
        const auto found = counters.find(name);
        return found == counters.end() ? 0.0 : found->second;
    }
};
std::map<std::string, Median> g_medians;

class KeepMedians : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate ||
                run.aggregate_name != "median")
                continue;
            Median m;
            m.wall = run.GetAdjustedRealTime() / 1e3;
            for (const auto& [name, counter] : run.counters)
                m.counters[name] = double(counter);
            g_medians[run.run_name.function_name + "/" + run.run_name.args] = m;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void printTable() {
    std::printf("\nmedians, seconds; ratio = ours / peer\n");
    std::printf("%-9s %3s %6s %-26s %-18s %-18s %6s | %-18s | %-18s | %-18s\n", "step", "thr",
                "ours", "open/step/save/close", "user open/step/save", "sys open/step/save",
                "faults", "vips (sys) ratio", "gm (sys) ratio", "IM (sys) ratio");
    for (const TaskStep& step : kSteps)
        for (int threads : {1, 8}) {
            std::string tail = "/";
            tail.append(step.name).append("/threads:").append(std::to_string(threads));
            const auto find = [&](const char* family) -> const Median* {
                const auto found = g_medians.find(std::string(family).append(tail));
                return found == g_medians.end() ? nullptr : &found->second;
            };
            const Median* ours = find("BM_WholeTask");
            if (!ours) continue;
            const Median& o = *ours;
            char phases[64], user[64], system[64];
            std::snprintf(phases, sizeof phases, "%.2f/%.2f/%.2f/%.2f", o["open_s"], o["step_s"],
                          o["save_s"], o["close_s"]);
            std::snprintf(user, sizeof user, "%.2f/%.2f/%.2f", o["open_user"], o["step_user"],
                          o["save_user"]);
            std::snprintf(system, sizeof system, "%.2f/%.2f/%.2f", o["open_sys"], o["step_sys"],
                          o["save_sys"]);
            std::printf("%-9s %3d %6.2f %-26s %-18s %-18s %5.0fk", step.name, threads, o.wall,
                        phases, user, system, o["faults"] / 1e3);
            for (const char* family : {"BM_PeerVips", "BM_PeerGm", "BM_PeerIm"}) {
                const Median* peer = find(family);
                char cell[64] = "-";
                if (peer)
                    std::snprintf(cell, sizeof cell, "%.2f (%.2f) %.2f", peer->wall,
                                  (*peer)["sys_s"], o.wall / peer->wall);
                std::printf(" | %-18s", cell);
            }
            std::printf("\n");
        }
}

} // namespace

int main(int argc, char** argv) {
    // The history goes where the program writes it: the cache folder, on disk.
    BenchFolder home;
    if (!std::getenv("BRISCA_HOME")) home.Make("bench_whole_task_home");
    if (!home.dir.empty()) setenv("BRISCA_HOME", home.dir.c_str(), 1);
    ReturnFreedPlanesToTheSystem(); // as the program does at its start
    for (const TaskStep& step : kSteps) {
        const auto add = [](benchmark::internal::Benchmark* b) {
            b->ArgName("threads")
                ->Arg(1)
                ->Arg(8)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        };
        const std::string name = std::string("/") + step.name;
        add(benchmark::RegisterBenchmark(("BM_WholeTask" + name).c_str(), BM_WholeTask, &step));
        add(benchmark::RegisterBenchmark(("BM_PeerVips" + name).c_str(), BM_Peer, &step, "vips"));
        add(benchmark::RegisterBenchmark(("BM_PeerGm" + name).c_str(), BM_Peer, &step, "gm"));
        add(benchmark::RegisterBenchmark(("BM_PeerIm" + name).c_str(), BM_Peer, &step, "im"));
    }
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    KeepMedians reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printTable();
    return 0;
}
