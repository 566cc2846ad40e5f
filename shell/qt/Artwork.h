#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

// The program's pictures by resource number, from res/icons/<n>.svg and res/cursors/<n>.svg
// beside the executable. A number without a picture gives a null icon, pixmap or cursor.
QIcon ArtIcon(int number);
// At the picture's own size.
QPixmap ArtPixmap(int number);
// Null (Qt::ArrowCursor shape) when the number has no cursor.
QCursor ArtCursor(int number);
bool HasArtCursor(int number);
