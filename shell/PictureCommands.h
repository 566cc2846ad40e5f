#pragma once

class CVemoDoc;

// The document's whole-picture commands that the application's image-size,
// brightness-contrast and colour-adjustment commands apply to one or every document. Each
// records its own undo step and refuses text and balloon layers with the document's
// message, returning false.
class PictureCommands {
public:
    virtual ~PictureCommands() = default;
    virtual bool ApplyImageSize(CVemoDoc& doc, int dpi, int width, int height) = 0;
    virtual bool DoBrightnessContrast(CVemoDoc& doc, int brightness, int contrast) = 0;
    // Mode 0 balances the colours by the three offsets; any other mode changes the contrast.
    virtual bool DoColorAdjust(CVemoDoc& doc, int mode, int red, int green, int blue,
                               int contrast) = 0;
};
