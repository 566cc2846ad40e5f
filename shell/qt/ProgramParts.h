#pragma once

#include "shell/qt/VemoApp.h"

// The program's collaborators of this layer: the canvas view in each child frame, the
// scanner on SANE and the update check over the network. The panels and the dialogs come
// from the layers above (app/main.cpp).
AppParts MakeProgramParts();
