#pragma once

#include "shell/qt/DefaultParts.h"

// The dialogs and panels the document's commands run, as far as they are built; the rest
// answer Cancel.
class ProgramDialogs : public CancelledDialogs {};
