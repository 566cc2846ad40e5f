#pragma once

#include "document/FrameRoles.h"
#include "document/FrameSettings.h"

// The roles of the main frame a document and its commands reach, each by its own name. The
// frame makes one for each document it opens (FrameServices::DocumentRoles()).
struct DocumentFrame {
    AppSettings& settings;     // colours, brush, font and grid the commands use
    ToolState& tools;          // the current tool and what the tools have set up
    BarControls& bar;          // the dialog bar's filter list and progress bar
    LongWork& work;            // where the commands' pixel and file work runs
    FrameWindows& windows;     // the active view, the layer panel, the status bar, new windows
    FrameResources& resources; // message boxes, dialogs, text, clipboard, save dialog
    DialogAnswers& answers;    // what the dialogs left for the commands that ran them
    ProgramState& program;     // whether a picture has been opened since start-up
};
