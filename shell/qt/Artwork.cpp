#include "shell/qt/Artwork.h"

QIcon ArtIcon(int) {
    return QIcon();
}

QPixmap ArtPixmap(int) {
    return QPixmap();
}

QCursor ArtCursor(int) {
    return QCursor();
}

bool HasArtCursor(int) {
    return false;
}
