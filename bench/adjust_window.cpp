// The adjustments' OK and the stroke filters at the program's window on a 6000 x 4000 picture:
// the real main frame offscreen, each command given as its dialog's OK gives it, and the
// window's events run until its work has ended. Each figure is the longest the window's
// thread went without running a 5 ms timer (the window frozen), beside the whole time from
// the command to the end of its work; the routine runs on a worker, so the first is the
// bracket's own copies on the window's thread.

#include "bench/BenchSupport.h"
#include "bench/QtBench.h"
#include "dialogs/ProgramDialogs.h"
#include "dialogs/ProgramPanels.h"
#include "document/VemoDoc.h"
#include "platform/Locations.h"
#include "res/CommandIds.h"
#include "shell/Settings.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ProgramParts.h"
#include "shell/qt/VemoApp.h"
#include "tests/support/DocumentFixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

using Clock = std::chrono::steady_clock;

struct Figures {
    std::vector<double> frozen, whole;
};
std::map<std::string, Figures> g_figures;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The shadow dialog answers OK with a shadow of 20 pixels.
class ShadowOkDialogs : public ProgramDialogs {
public:
    bool RunLayerEffectDialog(CVemoDoc& doc) override {
        LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
        r.shadowSize = 20;
        r.shadowStrength = 70;
        r.shadowSoftness = 50;
        r.shadowAngle = 45;
        return true;
    }
};

// The program as it starts, quiet, with a 6000 x 4000 picture of noise open, opaque but for
// a clear rim, so that a shadow has an outline to follow.
struct AdjustScene {
    AdjustScene() {
        std::filesystem::copy_file(std::string(BRISCA_SOURCE_DIR) + "/res/" + kSettingsFileName,
                                   Locations::ConfigFolder() + "/" + kSettingsFileName,
                                   std::filesystem::copy_options::overwrite_existing);
        AppParts parts = MakeProgramParts();
        parts.frame.dialogs = std::make_unique<ShadowOkDialogs>();
        parts.frame.fileDialogs = std::make_unique<ProgramFileDialogs>();
        parts.frame.panels = std::make_unique<ProgramPanels>();
        parts.updateHook.reset();
        parts.runModal = [](QDialog&) { return int(QDialog::Rejected); };
        parts.showSplash = [](CMainFrame&, int) {};
        app = std::make_unique<CVemoApp>(QStringList{QStringLiteral("brisca")}, std::move(parts));
        if (app->InitInstance() != CVemoApp::Start::Running) return;
        frame = app->MainFrame();
        frame->setGeometry(0, 30, 1200, 800);
        frame->show();
        frame->m_nNewWidth = kWidth;
        frame->m_nNewHeight = kHeight;
        frame->m_nNewImageBits = 24;
        frame->m_nNewImageMode = 0;
        doc = frame->Documents().OpenNewDocument();
        if (!doc) return;
        LayerRecord& r = DocumentFixture::State(*doc).layers[doc->CurLayer()];
        for (int y = 0; y < r.height; ++y) {
            uint8_t* row = r.colourRows.get() + int64_t(y) * r.rowBytes;
            for (int x = 0; x < r.width * 3; ++x)
                row[x] = uint8_t(HashNoise(uint32_t(x), uint32_t(y)) >> 24);
            for (int x = 0; x < r.width; ++x)
                if (x < 500 || x >= 5500 || y < 400 || y >= 3600)
                    r.alphaPlane[int64_t(y) * r.width + x] = 0;
        }
        doc->CommitLayer(doc->CurLayer());
        doc->SavePreviewBase(doc->CurLayer());
        settle();
    }
    ~AdjustScene() {
        if (app) app->ExitInstance(0);
    }
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    std::unique_ptr<CVemoApp> app;
    CMainFrame* frame = nullptr;
    CVemoDoc* doc = nullptr;
};

AdjustScene* g_scene = nullptr;

AdjustScene& scene() {
    if (!g_scene) g_scene = new AdjustScene;
    return *g_scene;
}

using Command = std::function<void(CVemoDoc&, CMainFrame&)>;

// Each run starts from the same picture: the step undone.
void undo(CVemoDoc& d, CMainFrame&) {
    d.OnEditUndo();
}

// Runs command and the window's events until its work has ended; notes the longest gap
// between the timer's ticks and the whole time.
void atWindow(benchmark::State& st, const std::string& name, const Command& command,
              const Command& reset) {
    AdjustScene& s = scene();
    if (!s.doc) {
        st.SkipWithError("the program or its picture could not be made");
        return;
    }
    for (auto _ : st) {
        std::vector<Clock::time_point> ticks;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
        timer.start();
        s.settle();
        ticks.push_back(Clock::now());
        const auto t0 = ticks.back();
        command(*s.doc, *s.frame);
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        while (s.frame->LongWorkRunning());
        s.settle();
        const auto t1 = Clock::now();
        ticks.push_back(t1);
        timer.stop();
        double longest = 0;
        for (size_t i = 1; i < ticks.size(); ++i)
            if (ticks[i] > t0)
                longest = std::max(
                    longest,
                    std::chrono::duration<double>(ticks[i] - std::max(ticks[i - 1], t0)).count());
        g_figures[name].frozen.push_back(longest);
        g_figures[name].whole.push_back(std::chrono::duration<double>(t1 - t0).count());
        reset(*s.doc, *s.frame);
        s.settle();
    }
}

#define AT_WINDOW(Name, Body, Reset)                                                               \
    void BM_Window##Name(benchmark::State& st) {                                                   \
        atWindow(st, #Name, Body, Reset);                                                          \
    }                                                                                              \
    BENCHMARK(BM_Window##Name)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void brightnessOk(CVemoDoc& d, CMainFrame&) {
    d.DoBrightnessContrast(30, 40);
}
void balanceOk(CVemoDoc& d, CMainFrame&) {
    d.DoColorAdjust(0, 30, -20, 10, 0);
}
void saturationOk(CVemoDoc& d, CMainFrame&) {
    d.DoColorAdjust(1, 0, 0, 0, 40);
}
void autoColour(CVemoDoc&, CMainFrame& f) {
    f.ExecuteCommand(Cmd::kAutoColor);
}
// The whole layer chosen, as the largest the strip's convert can be given.
void redEyeWholeLayer(CVemoDoc& d, CMainFrame&) {
    DocumentFixture::Selection(d) = Rect{0, 0, kWidth, kHeight};
    d.ApplyRedEyeRemoval(50);
}
void shadowOk(CVemoDoc& d, CMainFrame&) {
    d.OnLayerShadow();
}
// The filter's pass as its dialog runs it; the dialog's Cancel puts the layer back.
void oilPaint(CVemoDoc& d, CMainFrame&) {
    d.ApplyOilPaint(5, 50);
}
void lineColouring(CVemoDoc& d, CMainFrame&) {
    d.ApplyLineColoring(6, 2);
}
void restoreCommitted(CVemoDoc& d, CMainFrame&) {
    d.RestoreCommittedLayer(true, d.CurLayer());
}

AT_WINDOW(BrightnessContrastOk, brightnessOk, undo)
AT_WINDOW(ColourBalanceOk, balanceOk, undo)
AT_WINDOW(SaturationOk, saturationOk, undo)
AT_WINDOW(AutoColour, autoColour, undo)
AT_WINDOW(RedEyeWholeLayer, redEyeWholeLayer, undo)
AT_WINDOW(ShadowOk, shadowOk, undo)
AT_WINDOW(OilPaint, oilPaint, restoreCommitted)
AT_WINDOW(LineColouring, lineColouring, restoreCommitted)

} // namespace

int main(int argc, char** argv) {
    BenchFolder home;
    if (home.Make("bench_adjust_window")) setenv("BRISCA_HOME", home.dir.c_str(), 1);
    return RunQtBenchmarks(argc, argv, [] {
        for (const auto& [name, f] : g_figures)
            std::printf("%-22s window frozen %.3f s (longest), command to its end %.3f s\n",
                        name.c_str(), median(f.frozen), median(f.whole));
        delete g_scene;
        g_scene = nullptr;
    });
}
