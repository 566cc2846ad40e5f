#pragma once

#include "shell/PictureCommands.h"

// The whole-picture commands as the document carries them out.
class DocumentPictureCommands : public PictureCommands {
public:
    bool ApplyImageSize(CVemoDoc& doc, int dpi, int width, int height) override;
    bool DoBrightnessContrast(CVemoDoc& doc, int brightness, int contrast) override;
    bool DoColorAdjust(CVemoDoc& doc, int mode, int red, int green, int blue,
                       int contrast) override;
};
