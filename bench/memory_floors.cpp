// What the program holds resident (VmRSS) for the pictures a person opens, beside the
// floors it is held to: the colour and alpha planes those pictures cannot do without.
// Each row runs in a fresh child process, so that one row's freed memory, the C library's
// caches and the pages touched by another row never count in the next.
//
//   PhotoAtWindow      the real main window offscreen, started with a 6000 x 4000 JPEG on
//                      its command line and painted: at most 3 layers' worth (288 MB),
//                      start-up included; beside it GIMP (gimp-console) opening the same
//                      file, alone and with the plug-in that reads it, where it is installed
//   FurtherPhoto       each further 6000 x 4000 JPEG opened in that window: at most 1.5x its
//                      planes
//   FortyLayers        a 4000 x 3000 document made 40 layers deep by "레이어 복제": at most
//                      1.25x the planes of its 40 layers
//   PastedLayer        each further paste of another program's 6000 x 4000 picture: at most
//                      1.25x the pasted layer's planes

#include "dialogs/ProgramDialogs.h"
#include "dialogs/ProgramPanels.h"
#include "document/VemoDoc.h"
#include "image/ZuGrim.h"
#include "movie/MovieMaker.h"
#include "platform/DibTypes.h"
#include "platform/Files.h"
#include "platform/MemoryRoom.h"
#include "platform/Utf.h"
#include "platform/qt/FontAliases.h"
#include "shell/Settings.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ProgramParts.h"
#include "shell/qt/VemoApp.h"

#include "MemoryLimit.h"
#include "bench/BenchSupport.h"
#include "bench/DocumentBench.h"
#include "bench/PhotoFile.h"
#include "bench/ProgramBench.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
constexpr int kStackWidth = 4000;
constexpr int kStackHeight = 3000;
constexpr int kStackLayers = 40;
constexpr int kFurtherPhotos = 2;
constexpr int kPastes = 3;

// A layer's colour rows (24-bit) and its alpha plane.
constexpr double planesOf(int width, int height) {
    return double(width) * height * 4;
}
constexpr double kPhotoPlanes = planesOf(kPhotoWidth, kPhotoHeight);

constexpr double kMB = 1e6;

// What one child process measured: up to three figures, in bytes.
struct ChildFigures {
    double figure[3] = {};
    int code = 0; // 0 when the child measured
};

// Runs body in a fresh process and hands back what it wrote.
ChildFigures inFreshProcess(const std::function<int(ChildFigures&)>& body) {
    ChildFigures out;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {{}, -1};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return {{}, -1};
    if (child == 0) {
        close(pipeEnds[0]);
        ChildFigures figures;
        figures.code = body(figures);
        const ssize_t written = write(pipeEnds[1], &figures, sizeof figures);
        std::fflush(nullptr);
        _exit(written == ssize_t(sizeof figures) ? 0 : 1);
    }
    close(pipeEnds[1]);
    const ssize_t got = read(pipeEnds[0], &out, sizeof out);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != ssize_t(sizeof out)) out.code = -2;
    return out;
}

std::string g_folder;     // the scratch folder of the run
std::string g_sourceRoot; // the checkout, for the program's resources

std::string photoPath(int n) {
    return g_folder + "/photo" + std::to_string(n) + ".jpg";
}

// A 6000 x 4000 photograph and its copies.
bool writePhotos() {
    if (!WritePhotoJpeg(photoPath(0), kPhotoWidth, kPhotoHeight)) return false;
    std::error_code error;
    for (int n = 1; n <= kFurtherPhotos; ++n)
        std::filesystem::copy_file(photoPath(0), photoPath(n),
                                   std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

// The program as main() composes it, in a private home holding the checkout's resources.
struct RunningProgram {
    explicit RunningProgram(const QStringList& arguments) {
        const std::string home = g_folder + "/home";
        std::error_code error;
        std::filesystem::create_directories(home, error);
        std::filesystem::copy(g_sourceRoot + "/res", home,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing,
                              error);
        setenv("BRISCA_HOME", home.c_str(), 1);
        app = std::make_unique<CVemoApp>(arguments, QuietProgramParts());
        started = app->InitInstance() == CVemoApp::Start::Running;
    }
    ~RunningProgram() {
        if (app) app->ExitInstance(0);
    }
    // Lets the window answer its events and paint for a while.
    static void settle(int milliseconds = 1500) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) w->repaint();
        }
    }
    // Settles, then waits for the window's work and the history's writes behind it to end,
    // whose buffers go once they have: a loaded machine can take longer than any settle.
    void settleWork() {
        settle();
        QElapsedTimer clock;
        clock.start();
        while (app->MainFrame()->LongWorkRunning() && clock.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        for (CVemoDoc* doc : app->MainFrame()->Documents().Documents())
            doc->FinishHistoryWrites();
        settle(300);
    }
    std::unique_ptr<CVemoApp> app;
    bool started = false;
};

int withApplication(const std::function<int()> body) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "brisca";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    return body();
}

void report(benchmark::State& st, double held, double floor) {
    st.counters["MB"] = held / kMB;
    st.counters["floor_MB"] = floor / kMB;
    st.counters["ratio"] = held / floor;
}

// Resident bytes of process pid, 0 once it is gone.
double residentOf(pid_t pid) {
    const FileStream f(std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r"));
    if (!f) return 0;
    char line[256];
    double kB = 0;
    while (std::fgets(line, sizeof line, f.Get()))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kB = std::atof(line + 6);
    return kB * 1024;
}

// The parent of every running process.
std::vector<std::pair<pid_t, pid_t>> processParents() {
    std::vector<std::pair<pid_t, pid_t>> out;
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        const FileStream f(
            std::fopen(("/proc/" + std::string(entry->d_name) + "/stat").c_str(), "r"));
        if (!f) continue;
        char text[512] = {};
        const size_t n = std::fread(text, 1, sizeof text - 1, f.Get());
        // The name in parentheses may hold spaces: the parent follows its last ')'.
        const char* close = std::strrchr(text, ')');
        int parent = 0;
        if (n > 0 && close && std::sscanf(close + 1, " %*c %d", &parent) == 1)
            out.emplace_back(pid, pid_t(parent));
    }
    closedir(proc);
    return out;
}

// What GIMP holds for the photo at path: the peak resident size of gimp-console while it
// opens the file and quits, alone (figure 0) and with the plug-in processes it starts
// (figure 1), polled every 10 ms. Code 1 when gimp-console is not installed.
ChildFigures gimpHolds(const std::string& path) {
    ChildFigures out;
    const std::string home = g_folder + "/gimp-home";
    std::filesystem::create_directories(home);
    const std::string load =
        "(gimp-file-load RUN-NONINTERACTIVE \"" + path + "\" \"" + path + "\")";
    std::fflush(nullptr);
    const pid_t gimp = fork();
    if (gimp < 0) return {{}, -1};
    if (gimp == 0) {
        setenv("HOME", home.c_str(), 1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        for (const char* name : {"gimp-console-2.10", "gimp-console"})
            execlp(name, name, "-i", "-d", "-f", "-n", "-b", load.c_str(), "-b", "(gimp-quit 0)",
                   static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(gimp, &status, WNOHANG) == 0) {
        const double alone = residentOf(gimp);
        double all = alone;
        std::vector<pid_t> family{gimp};
        const auto parents = processParents();
        for (size_t i = 0; i < family.size(); ++i)
            for (const auto& [pid, parent] : parents)
                if (parent == family[i]) {
                    family.push_back(pid);
                    all += residentOf(pid);
                }
        out.figure[0] = std::max(out.figure[0], alone);
        out.figure[1] = std::max(out.figure[1], all);
        usleep(10000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127)
        out.code = 1;
    else if (WEXITSTATUS(status) != 0)
        out.code = 2;
    return out;
}

void BM_MemoryPhotoAtWindow(benchmark::State& st) {
    ChildFigures photo;
    for (auto _ : st)
        photo = inFreshProcess([](ChildFigures& out) {
            return withApplication([&] {
                RunningProgram program(
                    {QStringLiteral("brisca"), QString::fromStdString(photoPath(0))});
                if (!program.started) return 2;
                program.settleWork();
                if (program.app->MainFrame()->Documents().Documents().size() != 1) return 3;
                out.figure[0] = double(ResidentBytes());
                return 0;
            });
        });
    // The same window started without a picture, for the part that start-up takes.
    const ChildFigures bare = inFreshProcess([](ChildFigures& out) {
        return withApplication([&] {
            RunningProgram program({QStringLiteral("brisca")});
            if (!program.started) return 2;
            RunningProgram::settle(500);
            out.figure[0] = double(ResidentBytes());
            return 0;
        });
    });
    if (photo.code != 0 || bare.code != 0) {
        st.SkipWithError("the program did not start with the photo");
        return;
    }
    report(st, photo.figure[0], 3 * kPhotoPlanes);
    st.counters["startup_MB"] = bare.figure[0] / kMB;
    const ChildFigures gimp = gimpHolds(photoPath(0));
    if (gimp.code != 0) return;
    st.counters["gimp_MB"] = gimp.figure[0] / kMB;
    st.counters["gimp_with_plugin_MB"] = gimp.figure[1] / kMB;
    st.counters["ratio_gimp"] = photo.figure[0] / gimp.figure[0];
}

void BM_MemoryFurtherPhoto(benchmark::State& st) {
    ChildFigures f;
    for (auto _ : st)
        f = inFreshProcess([](ChildFigures& out) {
            return withApplication([&] {
                RunningProgram program(
                    {QStringLiteral("brisca"), QString::fromStdString(photoPath(0))});
                if (!program.started) return 2;
                program.settleWork();
                const double before = double(ResidentBytes());
                for (int n = 1; n <= kFurtherPhotos; ++n) {
                    if (!program.app->MainFrame()->Documents().OpenDocumentFile(
                            Utf8ToUtf16(photoPath(n))))
                        return 3;
                    program.settleWork();
                }
                out.figure[0] = (double(ResidentBytes()) - before) / kFurtherPhotos;
                return 0;
            });
        });
    if (f.code != 0) {
        st.SkipWithError("a further photo did not open");
        return;
    }
    report(st, f.figure[0], 1.5 * kPhotoPlanes);
}

void BM_MemoryFortyLayers(benchmark::State& st) {
    ChildFigures f;
    for (auto _ : st)
        f = inFreshProcess([](ChildFigures& out) {
            ReturnFreedPlanesToTheSystem(); // as the program does at its start
            const double before = double(ResidentBytes());
            BenchDocument b(kStackWidth, kStackHeight);
            if (!b.ok) return 2;
            while (b.doc.GetLayerCount() < kStackLayers) {
                const int count = b.doc.GetLayerCount();
                b.doc.OnLayerDuplicate();
                if (b.doc.GetLayerCount() != count + 1) return 3;
            }
            out.figure[0] = double(ResidentBytes()) - before;
            return 0;
        });
    if (f.code != 0) {
        st.SkipWithError("the stack could not be made");
        return;
    }
    report(st, f.figure[0], 1.25 * kStackLayers * planesOf(kStackWidth, kStackHeight));
}

// A plain 24-bit block, as another program's picture reaches the clipboard.
std::vector<uint8_t> foreignBlock() {
    const int rowBytes = (kPhotoWidth * 3 + 3) / 4 * 4;
    std::vector<uint8_t> dib(BitmapInfoHeader::kBytes + size_t(rowBytes) * kPhotoHeight);
    BitmapInfoHeader h;
    h.biSize = BitmapInfoHeader::kBytes;
    h.biWidth = kPhotoWidth;
    h.biHeight = kPhotoHeight;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = uint32_t(rowBytes) * kPhotoHeight;
    h.biXPelsPerMeter = 2835;
    h.biYPelsPerMeter = 2835;
    h.Store(dib.data());
    for (int y = 0; y < kPhotoHeight; ++y) {
        uint8_t* row = dib.data() + BitmapInfoHeader::kBytes + size_t(y) * rowBytes;
        for (int x = 0; x < kPhotoWidth; ++x) {
            row[x * 3] = uint8_t(x);
            row[x * 3 + 1] = uint8_t(y);
            row[x * 3 + 2] = uint8_t(x ^ y);
        }
    }
    return dib;
}

void BM_MemoryPastedLayer(benchmark::State& st) {
    ChildFigures f;
    for (auto _ : st)
        f = inFreshProcess([](ChildFigures& out) {
            ReturnFreedPlanesToTheSystem();
            BenchDocument b(kPhotoWidth, kPhotoHeight);
            if (!b.ok) return 2;
            b.frame.clipboard.block = foreignBlock();
            b.frame.clipboard.fromOtherProgram = true;
            b.doc.OnEditPaste(); // the first paste also makes what every later one reuses
            const double before = double(ResidentBytes());
            for (int i = 0; i < kPastes; ++i)
                b.doc.OnEditPaste();
            if (b.doc.GetLayerCount() != 2 + kPastes) return 3;
            out.figure[0] = (double(ResidentBytes()) - before) / kPastes;
            return 0;
        });
    if (f.code != 0) {
        st.SkipWithError("a paste was refused");
        return;
    }
    report(st, f.figure[0], 1.25 * kPhotoPlanes);
}

BENCHMARK(BM_MemoryPhotoAtWindow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryFurtherPhoto)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryFortyLayers)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPastedLayer)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const char* scratch = std::getenv("TMPDIR");
    g_folder = std::string(scratch && *scratch ? scratch : "/tmp") + "/brisca-memory-floors-" +
               std::to_string(getpid());
    g_sourceRoot = BRISCA_SOURCE_DIR;
    std::error_code error;
    std::filesystem::create_directories(g_folder, error);
    if (error || !writePhotos()) {
        std::fprintf(stderr, "the photos could not be written in %s\n", g_folder.c_str());
        return 1;
    }
    // The photo's planes would otherwise stay with every child the rows fork.
    ReleaseKeptPlanes();
    ReturnFreedPlanesToTheSystem();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_folder, error);
    return 0;
}
