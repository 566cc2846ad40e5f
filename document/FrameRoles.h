#pragma once

#include "platform/Colour.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CVemoDoc;
class Clipboard;
class DialogServices;
class DocumentManager;
class DocumentView;
class LayerPanel;
class ProgressSink;
class Prompter;
class TextRasterizer;
class WorkHold;

// The roles the main frame plays for the documents, their commands and the windows that
// run them. The frame plays them all (FrameServices); a part that needs one role takes
// that role only.

// The shared tool state: the current tool and what the tools, their bar and their panels
// have set up for the next stroke.
class ToolState {
public:
    virtual ~ToolState() = default;

    int m_nCurTool = -1;    // command ID of the current tool, -1 none
    int m_nPrevTool = -1;   // tool that a switching command returns to
    int m_nToolOption1 = 0; // the dialog bar's two option sliders
    int m_nToolFeather = 0;
    int m_nToolOption2 = 0;
    // The dialog bar's two option rows as the tools set them up; the values also go to
    // m_nToolOption1 and m_nToolOption2, the range only to the first row.
    struct ToolOptionRow {
        bool enabled = false;
        std::u16string label;
        int value = 0;
        int minimum = 0;
        int maximum = 0;
    };
    ToolOptionRow m_toolOptionRows[2];
    bool m_bShowGrid = false;
    ColorRef m_crRangeSample = 0; // sample colour of the colour-range selection
    int m_nSelectMode = 0;        // mode of the current selection tool
    int m_nGradientColors = 1;    // 1 foreground, 2 foreground and background
    int m_nGradientKind = 1;      // 1 or 2
    int m_nStretchMode = 0;       // 0, 1 or 2
    // Text tool settings that are not kept in the settings file.
    int m_nTextAlign = 0;
    int m_nTextWidthRatio = 100; // percent
    double m_dLineSpacing = 1.0;
    int m_nBalloonLine = 1;

    // Makes a command ID the current tool, or refuses (-1 clears it).
    virtual bool SelectTool(int commandId) = 0;
    virtual void ResetToolButtons() = 0;
    // Row 0 or 1 of m_toolOptionRows has changed.
    virtual void ToolOptionRowChanged(int /*row*/) {}
    // The colour picker's pick becomes the foreground colour.
    virtual void SetForegroundColor(ColorRef colour) = 0;
};

// The dialog bar's controls a document's commands use: its filter list and its progress bar.
// Where the bar and the tool windows stand is the frame's and its dialogs' (shell/BarPlacement.h).
class BarControls {
public:
    virtual ~BarControls() = default;

    // The text of the bar's filter list's current entry, and switching that list on and off.
    virtual std::u16string GetFilterListText() { return {}; }
    virtual void EnableFilterList(bool /*enable*/) {}
    // The bar's progress bar, or null.
    virtual ProgressSink* GetProgressSink() = 0;
};

// Where a command's long pixel and file work runs: away from the window's thread in the
// program, so the window keeps painting and shows the work's progress, and here at once
// where there is no window (tests, benchmarks). The command keeps its bracket on the
// window's thread: it checks and begins before, and finishes in done, which runs on the
// window's thread after the work with the work's answer. The work touches only the
// pictures it was given and reports through the sink it is handed (which may be null).
class LongWork {
public:
    virtual ~LongWork() = default;

    using Work = std::function<bool(ProgressSink*)>;
    using Done = std::function<void(bool)>;
    virtual void RunLongWork(Work work, Done done) = 0;
    // RunLongWork of a document's work: where a worker runs it, hold tells the document
    // that the work holds it, from the start until the end of the command's last part.
    virtual void RunLongWorkOf(const std::shared_ptr<WorkHold>& /*hold*/, Work work, Done done) {
        RunLongWork(std::move(work), std::move(done));
    }
    // A long work is under way: the commands that would touch a document wait for it.
    virtual bool LongWorkRunning() const { return false; }
    // Runs after once the running work has ended (at once when none runs): a close or a
    // quit asked for meanwhile.
    virtual void AfterLongWork(std::function<void()> after) {
        if (after) after();
    }
    // Hands told to the window's thread, which runs it after what it is doing now; callable
    // from any thread (the history's writer tells its end so). Where there is no window's
    // thread nothing runs, and the document hears at its next history call.
    virtual void PostToWindow(std::function<void()> /*told*/) {}
};

// The work run at once, here: for a caller that goes on with the command's result.
class LongWorkAtOnce final : public LongWork {
public:
    void RunLongWork(Work work, Done done) override {
        const bool made = work(nullptr);
        if (done) done(made);
    }
};

// The frame's windows as the documents reach them: the active child window and its view,
// the layer panel, the status bar and the window titles, and the maker of new windows.
class FrameWindows {
public:
    virtual ~FrameWindows() = default;

    // The active view of the active child window, or null (no child window, or one
    // without a view). It may show another document.
    virtual DocumentView* GetActiveView() = 0;
    virtual bool HasActiveChildWindow() = 0;
    virtual CVemoDoc* GetActiveVemoDoc() = 0;
    // Null when the panel does not exist.
    virtual LayerPanel* GetLayerPanel() = 0;
    // The layer-panel command: shows the panel (making it first when needed).
    virtual void OnViewLayerPanel() = 0;
    // Makes the documents of the commands that open a picture in a new window.
    virtual DocumentManager& GetDocumentManager() = 0;
    // 101 for the first document, then one more for each (no cap: the number names nothing).
    virtual int NextDocumentSerial() = 0;
    // Refreshes the image-size field of the status bar.
    virtual void RefreshImageSizeStatus() = 0;
    // The document's title changed: its windows show the new one.
    virtual void DocumentTitleChanged(CVemoDoc& /*doc*/) {}
};

// What the frame lends the documents' commands: its message boxes, its dialogs and the
// save dialog, the text rasterizer, and the system clipboard with the mask of the last copy.
class FrameResources {
public:
    virtual ~FrameResources() = default;

    // A layer picture dragged out of a view or the layer panel waits to be pasted.
    bool m_bDragCopyPending = false;
    // The mask of the last copy.
    std::vector<uint8_t> m_pCopyMask;
    int m_nCopyMaskWidth = 0;
    int m_nCopyMaskHeight = 0;

    virtual Prompter& GetPrompter() = 0;
    // The parameter dialogs and tool panels the document's commands run.
    virtual DialogServices& GetDialogs() = 0;
    // Lays out and draws the text of text, balloon and calendar layers; owned by the frame.
    virtual TextRasterizer* GetTextRasterizer() = 0;
    virtual Clipboard& GetClipboard() = 0;

    // The save dialog: offers defaultName and the format type formatType; replace tells
    // Save from Save a Copy. The chosen name and type, or nothing on Cancel.
    struct SaveChoice {
        std::u16string path;
        int formatType = 0;
    };
    virtual std::optional<SaveChoice> PromptSaveFileName(const std::u16string& defaultName,
                                                         int formatType, bool replace) = 0;
};

// The answers the dialogs leave for the commands that ran them, and what a dialog keeps
// between its runs.
struct DialogAnswers {
    // The new-image dialog.
    int m_nNewWidth = 0;
    int m_nNewHeight = 0;
    int m_nNewImageBits = 32;
    int m_nNewImageMode = -1;       // 0 white, 1 transparent, 2 background colour
    std::u16string m_strChildTitle; // name of the new picture
    // The parameter dialogs.
    int m_nResultWidth = 0;
    int m_nResultHeight = 0;
    int m_nCanvasAnchor = 0; // 0..8
    // The drop-shadow dialog.
    int m_nShadowParams[4] = {0, -1, 0, 0};
    ColorRef m_crShadow = 0; // the last confirmed drop-shadow colour; not saved
    // The last folder-browse dialog.
    std::u16string m_szBrowseFolder;
};

// The program's own facts and the movie maker's state.
struct ProgramState {
    int m_nVersion = 0; // major file version x 100
    // A picture has been opened or made since start-up.
    bool m_bDocOpened = false;
    std::u16string m_szStartFolder;   // the current folder at start-up
    std::u16string m_szProgramFolder; // the executable's folder, no final separator
    // Movie maker.
    double m_dMovieSliderValue = 0.0;
    int m_nMovieWidth = 320;
    int m_nMovieHeight = 240;
    int m_nBannerSerial = 0; // running number of the maker's saved banner pictures
};
