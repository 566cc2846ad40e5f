// Any bytes as a history file: the first byte picks the layer list (0) or a layer undo
// file (1); the rest replaces that file of a small three-layer history, which is then read
// back. Each read must refuse or apply it without touching memory outside its buffers.
#include "document/UndoStore.h"
#include "image/LayerOrder.h"
#include "image/LayerStack.h"
#include "platform/Files.h"
#include "platform/PlanePool.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string& folder() {
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brisca-fuzz-XXXXXX").string();
        return mkdtemp(pattern.data()) ? pattern : std::string(".");
    }();
    return path;
}

class BlankLayers : public UndoLayerEditor {
public:
    explicit BlankLayers(ImageState& state) : m_state(state) {}
    bool AddLayer(int slot, int, int) override {
        return LayerStack(m_state, 0).InitBlankLayer(u"", slot, 0);
    }
    bool DeleteLayer(int) override { return true; }

private:
    ImageState& m_state;
};

void replaceFile(const std::string& path, const uint8_t* data, size_t size) {
    const FileStream f = OpenFile(path, "wb");
    if (!f) return;
    std::fwrite(data, 1, size, f.Get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReleaseKeptPlanesLast planesGoBack; // the input's planes go back at its end, as on a close
    if (size == 0) return 0;
    ImageState state;
    for (int slot = 0; slot < 3; ++slot) {
        LayerStack::InitArgs a;
        a.slot = slot;
        a.width = 6;
        a.height = 4;
        a.canvasWidth = 6;
        a.canvasHeight = 4;
        a.kind = slot == 2 ? kLayerText : kLayerRaster;
        if (!LayerStack(state, 0).InitLayer(a)) return 0;
        state.layers[slot].inUse = 1;
        LayerOrder::SetLinks(state.layers[slot],
                             {static_cast<int16_t>(slot - 1),
                              static_cast<int16_t>(slot < 2 ? slot + 1 : kNoLayer)});
    }
    UndoStore store(folder());
    store.Push(state, 0, u"Opening....", kUndoLayerChanged, 0);
    store.Push(state, 0, u"edit", kUndoLayerChanged, 1);
    store.Push(state, 0, u"edit", kUndoLayerChanged, 1);

    int head = 0;
    int current = 0;
    if (data[0] & 1) {
        replaceFile(store.LayerUndoFileName(1, 1), data + 1, size - 1);
        BlankLayers editor(state);
        UndoTarget target{state, head, current, false, editor};
        store.Undo(target);
    } else {
        replaceFile(store.LayerListFileName(LayerList::Initial), data + 1, size - 1);
        store.ReadLayerFromList(LayerList::Initial, state, 2);
        store.ReadLayerList(LayerList::Initial, state, head, false);
    }
    return 0;
}
