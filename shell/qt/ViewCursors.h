#pragma once

#include <QCursor>

// The canvas tools' cursors, loaded where the program's cursor file exists and drawn here
// otherwise: resources 1404 (text), 2049 (point handle), 2052 (move), 3353 (colour pick),
// 3461 (stretch), 4012 (zoom), 4153 (eraser), 4600 (frame size), 4668 (balloon) and 1110
// (the program's own). Another ID gives the cross.
QCursor ViewCursor(int resource);
