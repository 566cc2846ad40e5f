#pragma once

#include <QCursor>

// The canvas tools' cursors (the resources of CursorId), loaded where the program's cursor
// file exists and drawn here otherwise. Another ID gives the cross.
QCursor ViewCursor(int resource);
