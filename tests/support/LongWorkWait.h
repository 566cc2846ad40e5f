#pragma once

#include "document/FrameRoles.h"

#include <QtCore/qtestsupport_core.h>

// Lets the frame's long work (an open, a save, a filter pass) end, with the window's events
// running meanwhile; false when it has not ended within the time.
inline bool WaitForLongWork(const LongWork& work, int milliseconds = 30000) {
    return QTest::qWaitFor([&] { return !work.LongWorkRunning(); }, milliseconds);
}
