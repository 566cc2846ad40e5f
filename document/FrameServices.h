#pragma once

#include "document/DocumentFrame.h"
#include "document/FrameRoles.h"
#include "document/FrameSettings.h"

// The main frame as the rest of the program uses it: the user settings, the shared tool
// state, the bars and windows, the services it lends, and the dialogs' answers. The shell's
// main frame implements it; tests use a fake.
class FrameServices : public AppSettings,
                      public ToolState,
                      public BarControls,
                      public LongWork,
                      public FrameWindows,
                      public FrameResources,
                      public DialogAnswers,
                      public ProgramState {
public:
    ~FrameServices() override = default;

    // The roles a document of this frame reaches.
    DocumentFrame DocumentRoles() {
        return {*this, *this, *this, *this, *this, *this, *this, *this};
    }

    // Without a worker the work runs at once, here.
    void RunLongWork(Work work, Done done) override {
        const bool made = work(GetProgressSink());
        if (done) done(made);
    }

    // Also repaints the swatch.
    void SetForegroundColor(ColorRef colour) override { m_crForeground = colour; }
};
