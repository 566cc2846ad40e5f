#pragma once

#include "document/FrameSettings.h"
#include "shell/BarPlacement.h"

#include <vector>

class CVemoDoc;
class FrameServices;
class PictureCommands;
class ZuGrim;

// The application's colour and whole-picture commands, apart from their windows: the image
// size, brightness and contrast and colour adjustment run their dialog
// on the active document and apply the answer to it, or to every open document when the
// dialog's apply-to-all box is checked.
struct WholePictureContext {
    FrameServices& frame;
    BarPlacement& placement;          // where the adjustment dialogs stand
    std::vector<CVemoDoc*> documents; // every open document, in the order they were opened
    PictureCommands& commands;
    int toolWindowTop = 0; // the dialog bar's vertical middle + 6
};

void RunImageResize(WholePictureContext& context);
void RunBrightnessContrast(WholePictureContext& context);
void RunColourAdjust(WholePictureContext& context);

// The resolution the image-size dialog is seeded with: the picture's own, or 72 dpi for a
// picture that has none (a BMP without pels per metre, a TIFF without XResolution), so the
// sizes in inches stay finite.
int ImageSizeSeedResolution(const ZuGrim* engine);

// Exchanges the foreground and background colours and their swatch positions.
void SwapColours(AppSettings& settings);
