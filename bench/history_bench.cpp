// One history step of one 4000 x 3000 layer (PushUndo, then an undo of it) against the
// least any history can do for it: write the layer's planes and mask to a new file and
// read them back with one fread into a buffer of their size.

#include "document/UndoStore.h"
#include "image/LayerStack.h"
#include "platform/Files.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brisca-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

struct OneLayer {
    ImageState state;
    int head = 0;
    int current = 0;

    OneLayer() {
        LayerStack::InitArgs a;
        a.slot = 0;
        a.width = kWidth;
        a.height = kHeight;
        a.alphaFill = 255;
        a.kind = kLayerPicture;
        if (!LayerStack(state, 0).InitLayer(a)) std::abort();
        state.layers[0].colourRows[0] = 0;
        state.layers[0].inUse = 1;
        state.layers[0].visible = 1;
    }
};

class NoLayerCommands : public UndoLayerEditor {
public:
    bool AddLayer(int, int, int) override { return false; }
    bool DeleteLayer(int) override { return false; }
};

void BM_HistoryPushAndUndo(benchmark::State& run) {
    TempFolder folder;
    OneLayer picture;
    NoLayerCommands editor;
    UndoStore store(folder.Path());
    // Away from positions 0 to 2, where the layer lists are written.
    for (int i = 0; i < 4; ++i)
        store.Push(picture.state, 0, i == 0 ? u"Opening...." : u"edit", kUndoLayerChanged, 0);
    UndoTarget target{picture.state, picture.head, picture.current, false, editor};
    for (auto _ : run) {
        // The edit is undone back to position 3's file, which holds a 0 here.
        picture.state.layers[0].colourRows[0] = 1;
        store.Push(picture.state, 0, u"edit", kUndoLayerChanged, 0);
        if (!store.Undo(target) || picture.state.layers[0].colourRows[0] != 0)
            run.SkipWithError("undo failed");
    }
}

void BM_PeerPlainLayerIo(benchmark::State& run) {
    TempFolder folder;
    OneLayer picture;
    const LayerRecord& r = picture.state.layers[0];
    const size_t colour = static_cast<size_t>(r.colourBytes);
    const size_t plane = static_cast<size_t>(r.alphaBytes);
    const std::string path = folder.Path() + "/layer";
    std::vector<uint8_t> back(colour + 3 * plane);
    for (auto _ : run) {
        // A new file each time, as the history makes: rewriting a truncated file makes
        // some file systems flush it at close.
        std::remove(path.c_str());
        FileStream f = OpenFile(path, "wb");
        std::fwrite(r.colourRows.get(), 1, colour, f.Get());
        std::fwrite(r.alphaPlane.get(), 1, plane, f.Get());
        std::fwrite(r.effectPlane.get(), 1, plane, f.Get());
        std::fwrite(picture.state.selectionMask.get(), 1, plane, f.Get());
        f.Reset();
        f = OpenFile(path, "rb");
        if (std::fread(back.data(), 1, back.size(), f.Get()) != back.size())
            run.SkipWithError("short");
        f.Reset();
        benchmark::DoNotOptimize(back.data());
    }
}

} // namespace

BENCHMARK(BM_HistoryPushAndUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPlainLayerIo)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
