#pragma once

#include "shell/qt/VemoApp.h"

// The program's real collaborators: the canvas view in each child frame, the scanner on
// SANE and the update check over the network. What no issue has built yet keeps the
// frame's stand-ins.
AppParts MakeProgramParts();
