#pragma once

// A main frame, a view and dialogs that answer every call of a document with nothing, so
// that the benchmarks time a document's own work without a window.

#include "document/DialogServices.h"
#include "document/DocumentView.h"
#include "document/FrameServices.h"
#include "document/VemoDoc.h"
#include "platform/Prompter.h"

#include <optional>
#include <string>

class BenchPrompter : public Prompter {
public:
    Answer ShowMessage(std::u16string_view, Buttons) override { return kAnswerOk; }
};

class BenchDialogs : public DialogServices {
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

class BenchView : public DocumentView {
public:
    CVemoDoc* GetDocument() const override { return document; }
    void Invalidate(bool) override {}
    void OnUpdate(int) override {}
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    Rect GetFrameRect() const override { return Rect{0, 0, 800, 600}; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ReleaseSelection() override {}
    CVemoDoc* document = nullptr;
};

class BenchFrame : public FrameServices {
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

    BenchPrompter prompter;
    BenchDialogs dialogs;
    BenchView view;
};

// A document of one background layer of width x height in one colour, shown by the frame's
// view at zoom 1.
struct BenchDocument {
    BenchDocument(int width, int height) : doc(frame) {
        frame.view.document = &doc;
        frame.m_crBackground = MakeColorRef(90, 120, 150);
        frame.m_strChildTitle = u"bench";
        ok = doc.CreateBlankImage(width, height, 24, 2);
        if (ok) doc.CommitLayer(doc.m_nCurLayer);
    }
    BenchFrame frame;
    CVemoDoc doc;
    bool ok = false;
};
