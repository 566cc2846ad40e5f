/*
 * Replaces the shell around a document with objects that keep what they are told and reply from
 * public fields. FakeFrame is the hub: it holds the prompter, dialogs and progress sink by value
 * and hands out references or pointers to them, while the view, layer panel and movie maker are
 * borrowed pointers that a test wires up and keeps alive. The active document is found through the
 * active view, so both links must be set before it can be reached. The free functions at the end
 * build a blank document, read one stored pixel and produce a tiny image file as input.
 */
#pragma once

#include "document/DialogServices.h"
#include "document/DocumentView.h"
#include "document/FrameServices.h"
#include "document/LayerPanel.h"
#include "document/MovieMakerWindow.h"
#include "document/VemoDoc.h"
#include "platform/ProgressSink.h"
#include "platform/Prompter.h"
#include "TestSupport.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

// Stand-ins for the shell: they record what the document asks of them and answer from
// fields the test sets.

class RecordingPrompter : public Prompter {
public:
    // The view is copied into an owned string, because the caller's text may be gone by the time a
    // test reads it. The reply is OK whatever buttons were offered.
    Answer ShowMessage(std::u16string_view text, Buttons) override {
        messages.emplace_back(text);
        return kAnswerOk;
    }
    std::vector<std::u16string> messages;
};

// Keeps the percentages in call order, so a test can check the sequence and not just the last
// value.
class FakeProgress : public ProgressSink {
public:
    void SetProgress(int percent) override { values.push_back(percent); }
    std::vector<int> values;
};

class FakeView : public DocumentView {
public:
    // The pointer is borrowed and may start as null; a test can fill it in once the document
    // exists.
    explicit FakeView(CVemoDoc* document = nullptr) : document(document) {}
    CVemoDoc* GetDocument() const override { return document; }
    void Invalidate(bool) override { ++invalidations; }
    void OnUpdate(int hint) override { hints.push_back(hint); }
    void SetTimer(int id, int milliseconds) override { timers.push_back({id, milliseconds}); }
    void KillTimer(int id) override { killedTimers.push_back(id); }
    Rect GetFrameRect() const override { return Rect{0, 0, 800, 600}; }
    // waitDepth is back at 0 when each begin has had its end, while waitCursors only grows. Begin,
    // begin, end leaves a depth of 1 and a count of 2.
    void BeginWaitCursor() override { ++waitDepth; ++waitCursors; }
    void EndWaitCursor() override { --waitDepth; }
    void ReleaseSelection() override { ++selectionReleases; }

    CVemoDoc* document;
    int invalidations = 0;
    std::vector<int> hints;
    std::vector<std::pair<int, int>> timers;
    std::vector<int> killedTimers;
    int waitDepth = 0;
    int waitCursors = 0;
    int selectionReleases = 0;
};

class FakeLayerPanel : public LayerPanel {
public:
    bool IsVisible() const override { return visible; }
    void HideLayerRows() override { ++rowHides; }
    void RefreshPanel() override { ++refreshes; }
    bool UpdateLayerScroll() override { return false; }
    // Only the latest pair survives; earlier states are overwritten, not listed.
    void EnableUndoButtons(bool undo, bool redo) override {
        undoEnabled = undo;
        redoEnabled = redo;
    }
    void HideCurrentLayerRow() override { ++currentRowHides; }

    bool visible = false;
    int rowHides = 0;
    int refreshes = 0;
    int currentRowHides = 0;
    bool undoEnabled = false;
    bool redoEnabled = false;
};

class FakeMovieMaker : public MovieMakerWindow {
public:
    bool IsWindowVisible() const override { return visible; }
    bool visible = false;
};

// Answers every dialog with what the test put in; an empty answer is Cancel.
class FakeDialogs : public DialogServices {
public:
    bool RunFilterDialog(CVemoDoc&, const std::u16string& filterName,
                         const std::u16string& optionName) override {
        // The bar is written even when the option is empty, so a blur dialog without an option is
        // recorded as "흐리게|".
        runs.push_back(filterName + u"|" + optionName);
        // One flag answers every dialog here that returns bool, so a test cannot accept one and
        // cancel another without changing it in between.
        return accept;
    }
    bool RunHistogramDialog(CVemoDoc&) override { return accept; }
    bool RunLayerEffectDialog(CVemoDoc&) override { return accept; }
    std::optional<BrightnessContrast> RunBrightnessContrastDialog(CVemoDoc&) override {
        // The answer is copied out, not used up, so a second call gets the same values until the
        // test changes the field.
        return brightnessContrast;
    }
    std::optional<ColourBalance> RunColourBalanceDialog(CVemoDoc&) override { return colourBalance; }
    std::optional<ImageSize> RunImageSizeDialog(CVemoDoc&, double, double, int) override {
        return imageSize;
    }
    std::optional<CanvasSize> RunCanvasSizeDialog(CVemoDoc&, int, int) override { return canvasSize; }
    std::optional<std::u16string> RunRenameLayerDialog(const std::u16string&) override {
        return layerName;
    }
    std::optional<int> RunBalloonEditDialog(CVemoDoc&) override { return balloonChoice; }
    bool RunImageFrameDialog(CVemoDoc&) override { return accept; }
    bool RunPatternLayerDialog(CVemoDoc&) override { return accept; }
    bool RunCalendarDialog(CVemoDoc&) override { return accept; }
    std::optional<TextInput> RunTextDialog(const TextInput&, int, int) override { return textInput; }
    int GetColourRangeMode() override { return colourRangeMode; }
    int GetColourRangeTolerance() override { return colourRangeTolerance; }
    void SetColourRangeCaption(const std::u16string& caption) override { colourRangeCaption = caption; }
    void ShowFreeTransformPanel(const std::u16string& caption) override { freeTransformCaption = caption; }
    void TogglePanel(Panel panel) override {
        toggled.push_back(panel);
        // Only the path panel has a state to flip; for other panels a toggle just leaves an entry
        // in the list. Two toggles bring the path panel back to where it was.
        if (panel == kPathPanel) pathPanelVisible = !pathPanelVisible;
    }
    // Panels other than the path panel are reported as present, yet IsPanelVisible says they are
    // hidden, even after a toggle.
    bool HasPanel(Panel panel) override { return panel != kPathPanel || hasPathPanel; }
    bool IsPanelVisible(Panel panel) override { return panel == kPathPanel && pathPanelVisible; }
    void HidePanel(Panel panel) override {
        if (panel == kPathPanel) pathPanelVisible = false;
    }
    void ShowRotatePanel() override { ++rotatePanelShows; }

    bool accept = false;
    std::vector<std::u16string> runs;
    std::optional<BrightnessContrast> brightnessContrast;
    std::optional<ColourBalance> colourBalance;
    std::optional<ImageSize> imageSize;
    std::optional<CanvasSize> canvasSize;
    std::optional<std::u16string> layerName;
    std::optional<int> balloonChoice;
    std::optional<TextInput> textInput;
    int colourRangeMode = 0;
    int colourRangeTolerance = 0;
    std::u16string colourRangeCaption;
    std::u16string freeTransformCaption;
    std::vector<Panel> toggled;
    bool hasPathPanel = true;
    bool pathPanelVisible = false;
    int rotatePanelShows = 0;
};

class FakeFrame : public FrameServices {
public:
    bool SelectTool(int commandId) override {
        selectedTools.push_back(commandId);
        return true;
    }
    void ResetToolButtons() override { ++toolResets; }
    // Hands out the current number and then moves on, stopping at 999: from 101 the calls give
    // 101, 102 and so on, and once 999 is reached it is repeated.
    int NextDocumentSerial() override { return serial < 999 ? serial++ : 999; }
    DocumentView* GetActiveView() override { return activeView; }
    bool HasActiveChildWindow() override { return activeView != nullptr; }
    // Null without an active view, and also null when the view has no document yet.
    CVemoDoc* GetActiveVemoDoc() override { return activeView ? activeView->GetDocument() : nullptr; }
    LayerPanel* GetLayerPanel() override { return layerPanel; }
    MovieMakerWindow* GetMovieMaker() override { return movieMaker; }
    void OnViewLayerPanel() override {
        ++layerPanelShows;
        // The call is counted even when no panel is wired up.
        if (layerPanel) layerPanel->visible = true;
    }
    Prompter& GetPrompter() override { return prompter; }
    DialogServices& GetDialogs() override { return dialogs; }
    ProgressSink* GetProgressSink() override { return &progress; }
    void RefreshImageSizeStatus() override { ++sizeRefreshes; }
    Rect DialogBarRect() const override { return dialogBar; }
    std::optional<SaveChoice> PromptSaveFileName(const std::u16string& defaultName, int formatType,
                                                 bool replace) override {
        // Names and types are appended together, so equal indexes belong to the same prompt; the
        // replace flag keeps only the last call's value.
        promptedNames.push_back(defaultName);
        promptedTypes.push_back(formatType);
        promptReplace = replace;
        return saveAnswer;
    }

    RecordingPrompter prompter;
    FakeDialogs dialogs;
    FakeProgress progress;
    DocumentView* activeView = nullptr;
    FakeLayerPanel* layerPanel = nullptr;
    FakeMovieMaker* movieMaker = nullptr;
    std::optional<SaveChoice> saveAnswer;
    std::vector<std::u16string> promptedNames;
    std::vector<int> promptedTypes;
    bool promptReplace = false;
    std::vector<int> selectedTools;
    int serial = 101;
    int toolResets = 0;
    int layerPanelShows = 0;
    int sizeRefreshes = 0;
    Rect dialogBar{0, 40, 1000, 100};
};

// A document of one background layer of width x height in one colour (COLORREF order).
inline bool MakeBlankDocument(CVemoDoc& doc, FakeFrame& frame, int width, int height,
                              ColorRef colour, std::u16string title = u"새 그림") {
    // CreateBlankImage takes neither colour nor title, so both must be in the frame before the
    // call.
    frame.m_crBackground = colour;
    frame.m_strChildTitle = std::move(title);
    return doc.CreateBlankImage(width, height, 24, 2);
}

// The blue, green and red bytes of a layer pixel; y counts stored rows from the bottom.
inline std::vector<uint8_t> LayerPixel(const CVemoDoc& doc, int layer, int x, int y) {
    const LayerRecord& r = doc.m_state.layers[layer];
    // Widening y first keeps the row offset from overflowing int on large layers. With 72-byte
    // rows, pixel (2, 1) starts at 72 + 6 = 78. The layer and coordinates must exist, since
    // nothing checks them.
    const uint8_t* p = r.colourRows.get() + int64_t(y) * r.rowBytes + x * 3;
    return {p[0], p[1], p[2]};
}

// A 2 x 1 24-bit PCX: one line of three planes, red 10 20, green 30 40, blue 50 60.
inline std::vector<uint8_t> Pcx24File() {
    ByteWriter w;
    // The window's corners are inclusive, so 0,0 to 1,0 means two pixels by one.
    w.U8(10).U8(5).U8(1).U8(8).U16(0).U16(0).U16(1).U16(0).U16(72).U16(72).Zeros(48);
    w.U8(0).U8(3).U16(2).U16(1);
    // 70 bytes are written so far, so this adds 58 to fill the 128-byte header.
    w.Zeros(128 - w.Size());
    // Values below 192 stand for themselves in PCX run-length coding, so the six bytes need no run
    // counts.
    w.U8(10).U8(20).U8(30).U8(40).U8(50).U8(60);
    return w.Data();
}
