#pragma once

#include "shell/qt/DefaultParts.h"

// The dialogs and panels the document's commands run, as far as they are built; the rest
// answer Cancel.
class ProgramDialogs : public CancelledDialogs {
public:
    // ---- Text dialog (TextDialog.cpp)
    std::optional<TextInput> RunTextDialog(const TextInput& seed, int imageWidth,
                                           int imageHeight) override;
    // (end of text dialog)
};
