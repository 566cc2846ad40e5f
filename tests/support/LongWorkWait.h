#pragma once

#include "EventWaits.h"

#include "document/FrameRoles.h"

// Lets the frame's long work (an open, a save, a filter pass) end, with the window's events
// running meanwhile; false when it never ended.
inline bool WaitForLongWork(const LongWork& work) {
    return WaitUntil([&] { return !work.LongWorkRunning(); });
}
