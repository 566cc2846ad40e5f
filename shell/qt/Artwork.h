#pragma once

#include "res/ResourceIds.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>

#include <span>

class QMenuBar;

// The program's pictures by resource number, from res/icons/<n>.svg and res/cursors/<n>.svg
// beside the executable. A number without a picture gives a null icon, pixmap or cursor.
QIcon ArtIcon(int number);
// At the picture's own size.
QPixmap ArtPixmap(int number);
// Null (Qt::ArrowCursor shape) when the number has no cursor.
QCursor ArtCursor(int number);
bool HasArtCursor(int number);

// The command lists whose pictures the menus take: the dialog bar's buttons, and every
// other command of the command-to-icon map.
inline constexpr int kBarCommandsResource = ArtworkId::kBarCommands;
inline constexpr int kOtherCommandsResource = ArtworkId::kOtherCommands;
// The commands of list resource, in order; empty for another number.
std::span<const int> ToolBarCommands(int resource);

// Gives the items of every menu of bar the pictures of both lists' commands; context menus
// built afterwards take them from the shared table.
void ImportMenuPictures(QMenuBar& bar);
