// Any bytes as the clipboard's picture, pasted into a small document in each of the three
// ways (a plain paste, a new floating paste at a stored point, a paste while a layer
// floats), then the floating layer merged back and the pasted layer duplicated. Every
// block must be refused or pasted without touching memory outside the layers.
#include "document/DialogServices.h"
#include "document/DocumentManager.h"
#include "document/DocumentView.h"
#include "document/FrameServices.h"
#include "document/VemoDoc.h"
#include "platform/Clipboard.h"
#include "platform/Prompter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

class QuietPrompter : public Prompter {
public:
    Answer ShowMessage(std::u16string_view, Buttons) override { return kAnswerOk; }
};

class HeldClipboard : public Clipboard {
public:
    bool SetDib(const std::vector<uint8_t>& block) override {
        m_block = block;
        return true;
    }
    std::vector<uint8_t> GetDib() const override { return m_block; }
    bool HasDib() const override { return !m_block.empty(); }

private:
    std::vector<uint8_t> m_block;
};

class CancelledDialogs : public DialogServices {
public:
    bool RunFilterDialog(CVemoDoc&, const std::u16string&, const std::u16string&) override { return false; }
    bool RunHistogramDialog(CVemoDoc&) override { return false; }
    bool RunLayerEffectDialog(CVemoDoc&) override { return false; }
    std::optional<BrightnessContrast> RunBrightnessContrastDialog(CVemoDoc&) override { return {}; }
    std::optional<ColourBalance> RunColourBalanceDialog(CVemoDoc&) override { return {}; }
    std::optional<ImageSize> RunImageSizeDialog(CVemoDoc&, double, double, int) override { return {}; }
    std::optional<CanvasSize> RunCanvasSizeDialog(CVemoDoc&, int, int) override { return {}; }
    std::optional<std::u16string> RunRenameLayerDialog(const std::u16string&) override { return {}; }
    std::optional<int> RunBalloonEditDialog(CVemoDoc&) override { return {}; }
    bool RunImageFrameDialog(CVemoDoc&) override { return false; }
    bool RunPatternLayerDialog(CVemoDoc&) override { return false; }
    bool RunCalendarDialog(CVemoDoc&) override { return false; }
    std::optional<TextInput> RunTextDialog(const TextInput&, int, int) override { return {}; }
    int GetColourRangeMode() override { return 0; }
    int GetColourRangeTolerance() override { return 0; }
    void SetColourRangeCaption(const std::u16string&) override {}
    void ShowFreeTransformPanel(const std::u16string&) override {}
    void TogglePanel(Panel) override {}
};

class NoDocuments : public DocumentManager {
public:
    CVemoDoc* OpenNewDocument() override { return nullptr; }
    int TakeImageNumber() override { return 1; }
};

class PlainView : public DocumentView {
public:
    CVemoDoc* GetDocument() const override { return document; }
    void Invalidate(bool) override {}
    void OnUpdate(int) override {}
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    Rect GetFrameRect() const override { return Rect{0, 0, 100, 100}; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ReleaseSelection() override {}
    CVemoDoc* document = nullptr;
};

class PlainFrame : public FrameServices {
public:
    bool SelectTool(int) override { return true; }
    void ResetToolButtons() override {}
    int NextDocumentSerial() override { return 101; }
    DocumentView* GetActiveView() override { return &view; }
    bool HasActiveChildWindow() override { return true; }
    CVemoDoc* GetActiveVemoDoc() override { return view.document; }
    LayerPanel* GetLayerPanel() override { return nullptr; }
    MovieMakerWindow* GetMovieMaker() override { return nullptr; }
    void OnViewLayerPanel() override {}
    Prompter& GetPrompter() override { return prompter; }
    DialogServices& GetDialogs() override { return dialogs; }
    ProgressSink* GetProgressSink() override { return nullptr; }
    void RefreshImageSizeStatus() override {}
    std::optional<SaveChoice> PromptSaveFileName(const std::u16string&, int, bool) override { return {}; }
    Clipboard& GetClipboard() override { return clipboard; }
    DocumentManager& GetDocumentManager() override { return documents; }
    TextRasterizer* GetTextRasterizer() override { return nullptr; }

    QuietPrompter prompter;
    CancelledDialogs dialogs;
    HeldClipboard clipboard;
    NoDocuments documents;
    PlainView view;
};

// The history files of the documents go to a folder of their own.
void useScratchHome() {
    static const bool done = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "brisca-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data())) setenv("BRISCA_HOME", pattern.c_str(), 0);
        return true;
    }();
    (void)done;
}

std::vector<uint8_t> readAll(FILE* file) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    useScratchHome();
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    const std::vector<uint8_t> block = readAll(file);
    std::fclose(file);

    PlainFrame frame;
    CVemoDoc doc(frame);
    frame.view.document = &doc;
    frame.m_crBackground = 0x808080;
    frame.m_strChildTitle = u"fuzz";
    if (!doc.CreateBlankImage(16, 12, 24, 2)) return 0;
    frame.clipboard.SetDib(block);
    // The copy mask of a 5 x 3 selection, which own blocks of that size take as alpha.
    frame.m_pCopyMask.assign(15, 128);
    frame.m_nCopyMaskWidth = 5;
    frame.m_nCopyMaskHeight = 3;

    doc.OnEditPaste();
    doc.m_bFloatingPaste = 1;
    doc.m_ptPaste = Point{3, 2};
    doc.OnEditPaste();
    doc.OnEditPaste();
    doc.DropFloatingLayer();
    doc.OnLayerDuplicate();
    doc.OnFlattenImage();
    return 0;
}
