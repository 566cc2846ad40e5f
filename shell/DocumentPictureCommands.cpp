#include "shell/DocumentPictureCommands.h"

#include "document/VemoDoc.h"

// The document's image-size routine is not in this build yet.
bool DocumentPictureCommands::ApplyImageSize(CVemoDoc&, int, int, int) {
    return false;
}

bool DocumentPictureCommands::DoBrightnessContrast(CVemoDoc& doc, int brightness, int contrast) {
    return doc.DoBrightnessContrast(brightness, contrast);
}

bool DocumentPictureCommands::DoColorAdjust(CVemoDoc& doc, int mode, int red, int green, int blue,
                                            int contrast) {
    return doc.DoColorAdjust(mode, red, green, blue, contrast);
}
