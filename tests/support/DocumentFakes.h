#pragma once

#include "ByteWriter.h"
#include "DocumentFixture.h"
#include "document/DialogServices.h"
#include "document/DocumentManager.h"
#include "document/DocumentView.h"
#include "document/FilterTable.h"
#include "document/FrameServices.h"
#include "document/LayerPanel.h"
#include "document/VemoDoc.h"
#include "platform/Clipboard.h"
#include "platform/ProgressSink.h"
#include "platform/Prompter.h"
#include "platform/TextRasterizer.h"
#include "shell/BarPlacement.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Stand-ins for the shell: they record what the document asks of them and answer from
// fields the test sets.

class RecordingPrompter : public Prompter {
public:
    Answer ShowMessage(std::u16string_view text, Buttons) override {
        messages.emplace_back(text);
        if (answers.empty()) return kAnswerOk;
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<std::u16string> messages;
    std::deque<Answer> answers; // then OK to every question
};

// Every character but a space is a solid box of kGlyphWidth x kGlyphHeight ink pixels,
// lines kGlyphHeight apart, so that tests know where text lands.
class FixedBoxRasterizer : public TextRasterizer {
public:
    static constexpr int kGlyphWidth = 6;
    static constexpr int kGlyphHeight = 10;

    int DrawText(const TextFont&, const char16_t* text, size_t length, Rect& rect, uint32_t format,
                 const TextBitmap* bitmap) override {
        ++calls;
        std::vector<std::u16string> lines(1);
        for (size_t i = 0; i < length && text[i]; ++i) {
            if (text[i] == u'\n')
                lines.emplace_back();
            else if (text[i] != u'\r')
                lines.back() += text[i];
        }
        size_t widest = 0;
        for (const auto& line : lines)
            widest = std::max(widest, line.size());
        const int height = int(lines.size()) * kGlyphHeight;
        if (format & DT_CALCRECT) {
            rect.right = rect.left + int(widest) * kGlyphWidth;
            rect.bottom = rect.top + height;
            return height;
        }
        drawn.emplace_back(text, std::find(text, text + length, u'\0'));
        if (!bitmap || !bitmap->pixels) return height;
        // Lines sit on the bottom of the rectangle, as DT_BOTTOM asks.
        int top = (format & DT_BOTTOM) ? rect.bottom - height : rect.top;
        for (const auto& line : lines) {
            int left = rect.left;
            const int lineWidth = int(line.size()) * kGlyphWidth;
            if (format & DT_CENTER)
                left += (rect.right - rect.left - lineWidth) / 2;
            else if (format & DT_RIGHT)
                left = rect.right - lineWidth;
            for (size_t c = 0; c < line.size(); ++c) {
                if (line[c] == u' ') continue;
                for (int y = top; y < top + kGlyphHeight; ++y) {
                    if (y < 0 || y >= bitmap->height) continue;
                    const int right = left + int(c + 1) * kGlyphWidth;
                    for (int x = left + int(c) * kGlyphWidth; x < right; ++x) {
                        if (x < 0 || x >= bitmap->width) continue;
                        uint8_t* p = bitmap->pixels + y * bitmap->strideBytes + x * 4;
                        p[0] = p[1] = p[2] = kInk;
                    }
                }
            }
            top += kGlyphHeight;
        }
        return height;
    }
    int calls = 0;
    std::vector<std::u16string> drawn; // the texts drawn, not those measured
};

class FakeProgress : public ProgressSink {
public:
    void SetProgress(int percent) override { values.push_back(percent); }
    std::vector<int> values;
};

class FakeView : public DocumentView {
public:
    explicit FakeView(CVemoDoc* document = nullptr) : document(document) {}
    CVemoDoc* GetDocument() const override { return document; }
    void Invalidate(bool) override { ++invalidations; }
    void OnUpdate(int hint) override { hints.push_back(hint); }
    void SetTimer(int id, int milliseconds) override { timers.push_back({id, milliseconds}); }
    void KillTimer(int id) override { killedTimers.push_back(id); }
    Rect GetFrameRect() const override { return Rect{0, 0, 800, 600}; }
    void BeginWaitCursor() override {
        ++waitDepth;
        ++waitCursors;
    }
    void EndWaitCursor() override { --waitDepth; }
    void ReleaseSelection() override { ++selectionReleases; }
    void SetFocus() override { ++focuses; }

    CVemoDoc* document;
    int invalidations = 0;
    std::vector<int> hints;
    std::vector<std::pair<int, int>> timers;
    std::vector<int> killedTimers;
    int waitDepth = 0;
    int waitCursors = 0;
    int selectionReleases = 0;
    int focuses = 0;
};

class FakeLayerPanel : public LayerPanel {
public:
    bool IsVisible() const override { return visible; }
    void HideLayerRows() override { ++rowHides; }
    void RefreshPanel() override { ++refreshes; }
    bool UpdateLayerScroll() override { return false; }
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

// The routine of the filter row a name is the name of, as the strip runs it; false for a name
// that is no filter's.
inline bool ApplyNamedFilter(CVemoDoc& doc, std::u16string_view name, int value1, int value2,
                             int value3) {
    const FilterEntry* filter = FindFilter(name);
    return filter && doc.ApplyFilter(*filter, value1, value2, value3);
}

// Answers every dialog with what the test put in; an empty answer is Cancel.
class FakeDialogs : public DialogServices {
public:
    // Each of filterRuns is one run, as the strip's run button makes it: the committed
    // current layer back, then the row's routine with those slider values. Cancel takes
    // the runs back as the strip's Esc does.
    bool RunFilterDialog(CVemoDoc& doc, const FilterEntry* filter,
                         const std::u16string& optionName) override {
        runs.push_back((filter ? std::u16string(filter->name) : std::u16string()) + u"|" +
                       optionName);
        for (const auto& v : filterRuns) {
            doc.RestoreCommittedLayer(true, doc.CurLayer());
            if (filter) doc.ApplyFilter(*filter, v[0], v[1], v[2]);
        }
        if (accept) return true;
        if (filter && filter->ask == FilterAsk::Dialog)
            doc.RestoreCommittedLayers(true);
        else
            doc.RestorePreviewFromCommitted();
        return false;
    }
    bool RunHistogramDialog(CVemoDoc& doc) override {
        if (whileOpen) whileOpen(doc);
        return accept;
    }
    bool RunLayerEffectDialog(CVemoDoc& doc) override {
        if (whileOpen) whileOpen(doc);
        return accept;
    }
    std::optional<BrightnessContrast> RunBrightnessContrastDialog(CVemoDoc&) override {
        return brightnessContrast;
    }
    std::optional<ColourBalance> RunColourBalanceDialog(CVemoDoc&) override {
        return colourBalance;
    }
    std::optional<ImageSize> RunImageSizeDialog(CVemoDoc&, double, double, int) override {
        return imageSize;
    }
    std::optional<CanvasSize> RunCanvasSizeDialog(CVemoDoc&, int, int) override {
        return canvasSize;
    }
    std::optional<std::u16string> RunRenameLayerDialog(const std::u16string&) override {
        return layerName;
    }
    std::optional<int> RunBalloonEditDialog(CVemoDoc&) override { return balloonChoice; }
    // The dialogs that preview or draw call back into the document, as the real ones do.
    bool RunImageFrameDialog(CVemoDoc& doc) override {
        if (onImageFrame) onImageFrame(doc);
        return accept;
    }
    bool RunPatternLayerDialog(CVemoDoc& doc) override {
        if (onPatternLayer) onPatternLayer(doc);
        return accept;
    }
    bool RunCalendarDialog(CVemoDoc& doc) override {
        if (accept && onCalendar) onCalendar(doc);
        return accept;
    }
    std::optional<TextInput> RunTextDialog(const TextInput& seed, int, int) override {
        textSeeds.push_back(seed);
        return textInput;
    }
    int GetColourRangeMode() override { return colourRangeMode; }
    int GetColourRangeTolerance() override { return colourRangeTolerance; }
    void SetColourRangeCaption(const std::u16string& caption) override {
        colourRangeCaption = caption;
    }
    void ShowFreeTransformPanel(const std::u16string& caption) override {
        freeTransformCaption = caption;
    }
    void TogglePanel(Panel panel) override {
        toggled.push_back(panel);
        if (!visiblePanels.erase(panel)) visiblePanels.insert(panel);
    }
    std::optional<StretchPanelValues> GetStretchPanelValues() override { return stretchPanel; }
    void ShowStretchPanel(int layer) override { stretchPanelLayers.push_back(layer); }
    bool HasPanel(Panel panel) override { return existingPanels.count(panel) != 0; }
    bool IsPanelVisible(Panel panel) override { return visiblePanels.count(panel) != 0; }
    void ShowPanel(Panel panel, bool show) override {
        shown.push_back({panel, show});
        if (show)
            visiblePanels.insert(panel);
        else
            visiblePanels.erase(panel);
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
    std::vector<TextInput> textSeeds;
    int colourRangeMode = 0;
    int colourRangeTolerance = 0;
    std::u16string colourRangeCaption;
    std::u16string freeTransformCaption;
    std::vector<Panel> toggled;
    std::function<void(CVemoDoc&)> onImageFrame;
    std::function<void(CVemoDoc&)> onPatternLayer;
    std::function<void(CVemoDoc&)> onCalendar;
    std::optional<StretchPanelValues> stretchPanel;
    std::vector<int> stretchPanelLayers;
    std::vector<std::array<int, 3>> filterRuns;
    // What the histogram and shadow dialogs do to the document while they are open.
    std::function<void(CVemoDoc&)> whileOpen;
    std::set<Panel> existingPanels{kPathPanel};
    std::set<Panel> visiblePanels;
    std::vector<std::pair<Panel, bool>> shown;
    int rotatePanelShows = 0;
};

// Holds one block, as the system clipboard does.
class FakeClipboard : public Clipboard {
public:
    bool SetDib(const std::vector<uint8_t>& dib) override {
        block = dib;
        fromOtherProgram = false;
        ++sets;
        return true;
    }
    std::vector<uint8_t> GetDib() const override { return block; }
    bool HasDib() const override { return !block.empty(); }
    bool HoldsOwnBlock() const override { return !fromOtherProgram; }

    std::vector<uint8_t> block;
    int sets = 0;
    // Set when the test puts another running program's block in place of ours.
    bool fromOtherProgram = false;
};

class FakeFrame;

// Makes each new document with a view of its own that becomes the frame's active view, as
// a new child window does; refuses while refuse is set.
class FakeDocumentManager : public DocumentManager {
public:
    explicit FakeDocumentManager(FakeFrame& frame) : frame(frame) {}
    CVemoDoc* OpenNewDocument() override;
    int TakeImageNumber() override { return imageCounter++; }

    struct Window {
        std::unique_ptr<CVemoDoc> doc;
        std::unique_ptr<FakeView> view;
    };
    FakeFrame& frame;
    bool refuse = false;
    int requests = 0;
    int imageCounter = 1;
    std::vector<Window> windows;
};

class FakeFrame : public FrameServices, public BarPlacement {
public:
    ~FakeFrame() override {
        // The new documents go first, while everything they may reach still exists.
        activeView = nullptr;
        layerPanel = nullptr;
        documents.windows.clear();
    }
    bool SelectTool(int commandId) override {
        selectedTools.push_back(commandId);
        return true;
    }
    void ResetToolButtons() override { ++toolResets; }
    int NextDocumentSerial() override { return serial < 999 ? serial++ : 999; }
    DocumentView* GetActiveView() override { return activeView; }
    bool HasActiveChildWindow() override { return activeView != nullptr; }
    CVemoDoc* GetActiveVemoDoc() override {
        return activeView ? activeView->GetDocument() : nullptr;
    }
    LayerPanel* GetLayerPanel() override { return layerPanel; }
    void OnViewLayerPanel() override {
        ++layerPanelShows;
        if (layerPanel) layerPanel->visible = true;
    }
    Prompter& GetPrompter() override { return prompter; }
    DialogServices& GetDialogs() override { return dialogs; }
    ProgressSink* GetProgressSink() override { return &progress; }
    TextRasterizer* GetTextRasterizer() override { return &rasterizer; }
    Clipboard& GetClipboard() override { return clipboard; }
    DocumentManager& GetDocumentManager() override { return documents; }
    void RefreshImageSizeStatus() override { ++sizeRefreshes; }
    Rect GetDialogBarRect() override { return dialogBarRect; }
    std::u16string GetFilterListText() override { return filterListText; }
    void EnableFilterList(bool enable) override { filterListEnables.push_back(enable); }
    std::optional<SaveChoice> PromptSaveFileName(const std::u16string& defaultName, int formatType,
                                                 bool replace) override {
        promptedNames.push_back(defaultName);
        promptedTypes.push_back(formatType);
        promptReplace = replace;
        return saveAnswer;
    }

    RecordingPrompter prompter;
    FakeDialogs dialogs;
    FixedBoxRasterizer rasterizer;
    FakeProgress progress;
    FakeClipboard clipboard;
    FakeDocumentManager documents{*this};
    DocumentView* activeView = nullptr;
    FakeLayerPanel* layerPanel = nullptr;
    std::optional<SaveChoice> saveAnswer;
    std::vector<std::u16string> promptedNames;
    std::vector<int> promptedTypes;
    bool promptReplace = false;
    std::vector<int> selectedTools;
    int serial = 101;
    int toolResets = 0;
    int layerPanelShows = 0;
    int sizeRefreshes = 0;
    Rect dialogBarRect{0, 40, 1200, 120};
    std::u16string filterListText;
    std::vector<bool> filterListEnables;
};

inline CVemoDoc* FakeDocumentManager::OpenNewDocument() {
    ++requests;
    if (refuse) return nullptr;
    Window window{std::make_unique<CVemoDoc>(frame.DocumentRoles()), nullptr};
    window.view = std::make_unique<FakeView>(window.doc.get());
    window.doc->AddView(window.view.get());
    DocumentView* previous = frame.activeView;
    frame.activeView = window.view.get();
    if (!window.doc->OnNewDocument()) {
        frame.activeView = previous;
        return nullptr;
    }
    windows.push_back(std::move(window));
    return windows.back().doc.get();
}

// A document of one background layer of width x height in one colour (COLORREF order).
inline bool MakeBlankDocument(CVemoDoc& doc, FakeFrame& frame, int width, int height,
                              ColorRef colour, std::u16string title = u"새 그림") {
    frame.m_crBackground = colour;
    frame.m_strChildTitle = std::move(title);
    return doc.CreateBlankImage(width, height, 24, 2);
}

// Noise in every colour byte of the layer, opaque, so that every effect has edges and
// levels to work on.
inline void PaintNoise(LayerRecord& r, uint32_t seed) {
    for (int i = 0; i < r.colourBytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        r.colourRows[i] = uint8_t(seed >> 16);
    }
    std::fill(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes, uint8_t(255));
}

// Noise in every byte of a picture's rows, which no codec keeps exactly.
inline void PaintNoise(ZuGrim& picture, uint32_t seed) {
    for (int64_t i = 0; i < int64_t(picture.m_nRowBytes) * picture.GetHeight(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        picture.GetPixelBits()[i] = uint8_t(seed >> 24);
    }
}

// A 10 x 8 text layer above the current one with coverage and alpha of every value,
// committed; its slot, or kNoLayer when it could not be made.
inline int AddTestTextLayer(CVemoDoc& doc) {
    if (!doc.AddLayer(doc.CurLayer())) return kNoLayer;
    const int slot = doc.CurLayer();
    LayerStack::InitArgs text;
    text.slot = slot;
    text.width = 10;
    text.height = 8;
    text.canvasWidth = doc.State().canvasWidth;
    text.canvasHeight = doc.State().canvasHeight;
    text.kind = kLayerText;
    if (!doc.Layers().InitLayer(text)) return kNoLayer;
    LayerRecord& r = DocumentFixture::State(doc).layers[slot];
    r.kind = kLayerText;
    r.textColour = 0x3060C0;
    for (int i = 0; i < r.colourBytes; ++i)
        r.colourRows[i] = uint8_t(i * 13);
    for (int i = 0; i < r.alphaBytes; ++i)
        r.alphaPlane[i] = uint8_t(1 + i * 7 % 255);
    doc.CommitLayer(slot);
    return slot;
}

inline std::vector<uint8_t> LayerPixel(const CVemoDoc& doc, int layer, int x, int y) {
    const LayerRecord& r = doc.State().layers[layer];
    const uint8_t* p = r.colourRows.get() + int64_t(y) * r.rowBytes + x * 3;
    return {p[0], p[1], p[2]};
}

// A 2 x 1 24-bit PCX: one line of three planes, red 10 20, green 30 40, blue 50 60.
inline std::vector<uint8_t> Pcx24File() {
    ByteWriter w;
    w.U8(10).U8(5).U8(1).U8(8).U16(0).U16(0).U16(1).U16(0).U16(72).U16(72).Zeros(48);
    w.U8(0).U8(3).U16(2).U16(1);
    w.Zeros(128 - w.Size());
    w.U8(10).U8(20).U8(30).U8(40).U8(50).U8(60);
    return w.Data();
}
