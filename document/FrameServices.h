#pragma once

#include "platform/Colour.h"

#include <optional>
#include <string>

class CVemoDoc;
class DialogServices;
class DocumentView;
class LayerPanel;
class MovieMakerWindow;
class ProgressSink;
class Prompter;

// The main frame as the document uses it: the shared tool state and new-image settings
// as plain fields, and the frame's services. The shell's main frame implements it; tests
// use a fake.
class FrameServices {
public:
    virtual ~FrameServices() = default;

    // ---- Tool state
    int m_nCurTool = -1;                 // command ID of the current tool, -1 none
    // ---- The new-image dialog's answers
    int m_nNewWidth = 0;
    int m_nNewHeight = 0;
    int m_nNewImageBits = 32;
    int m_nNewImageMode = -1;            // 0 white, 1 transparent, 2 background colour
    std::u16string m_strChildTitle;      // name of the new picture
    ColorRef m_crBackground = 0xFFFFFF;
    // ---- Results of the whole-picture dialogs
    int m_nResultWidth = 0;
    int m_nResultHeight = 0;
    // A picture has been opened or made since start-up.
    bool m_bDocOpened = false;

    // Makes a command ID the current tool, or refuses (-1 clears it).
    virtual bool SelectTool(int commandId) = 0;
    virtual void ResetToolButtons() = 0;
    // 101 for the first document, then one more for each (no cap: the number names nothing).
    virtual int NextDocumentSerial() = 0;

    // The active view of the active child window, or null (no child window, or one
    // without a view). It may show another document.
    virtual DocumentView* GetActiveView() = 0;
    virtual bool HasActiveChildWindow() = 0;
    virtual CVemoDoc* GetActiveVemoDoc() = 0;

    // Null when the panel or window does not exist.
    virtual LayerPanel* GetLayerPanel() = 0;
    virtual MovieMakerWindow* GetMovieMaker() = 0;
    // The layer-panel command: shows the panel (making it first when needed).
    virtual void OnViewLayerPanel() = 0;

    virtual Prompter& GetPrompter() = 0;
    // The parameter dialogs and tool panels the document's commands run.
    virtual DialogServices& GetDialogs() = 0;
    // The dialog bar's progress bar, or null.
    virtual ProgressSink* GetProgressSink() = 0;
    // Refreshes the image-size field of the status bar.
    virtual void RefreshImageSizeStatus() = 0;

    // The save dialog: offers defaultName and the format type formatType; replace tells
    // Save from Save a Copy. The chosen name and type, or nothing on Cancel.
    struct SaveChoice {
        std::u16string path;
        int formatType = 0;
    };
    virtual std::optional<SaveChoice> PromptSaveFileName(const std::u16string& defaultName,
                                                         int formatType, bool replace) = 0;
};
