#pragma once

#include "document/FrameRoles.h"
#include "document/FrameSettings.h"

// The main frame as the rest of the program uses it: the user settings, the shared tool
// state, the bars and windows, the services it lends, and the dialogs' answers. The shell's
// main frame implements it; tests use a fake.
class FrameServices : public AppSettings,
                      public ToolState,
                      public BarPlacement,
                      public FrameWindows,
                      public FrameResources,
                      public DialogAnswers,
                      public ProgramState {
public:
    ~FrameServices() override = default;

    // Also repaints the swatch.
    virtual void SetForegroundColor(ColorRef colour) { m_crForeground = colour; }
};
