/*
 * Passes each whole-picture command straight to the document it is given and hands back the
 * document's own result; the object keeps no state, so one instance can serve many documents.
 */
#include "shell/DocumentPictureCommands.h"

#include "document/VemoDoc.h"

bool DocumentPictureCommands::ApplyImageSize(CVemoDoc& doc, int dpi, int width, int height) {
    return doc.ApplyImageSize(dpi, width, height);
}

bool DocumentPictureCommands::DoBrightnessContrast(CVemoDoc& doc, int brightness, int contrast) {
    return doc.DoBrightnessContrast(brightness, contrast);
}

bool DocumentPictureCommands::DoColorAdjust(CVemoDoc& doc, int mode, int red, int green, int blue,
                                            int contrast) {
    return doc.DoColorAdjust(mode, red, green, blue, contrast);
}
