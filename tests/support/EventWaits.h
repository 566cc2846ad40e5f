#pragma once

#include <QtCore/qtestsupport_core.h>

// How long a test lets the program run before it calls what it waits for a hang. A wait ends
// as soon as its condition holds, so the limit costs a passing test nothing: it is there for
// the slowest machine under the heaviest load, never to time the program.
constexpr int kHangMilliseconds = 120000;

// Runs the window's events until condition holds; false when it never did.
template <class Condition> bool WaitUntil(Condition condition) {
    return QTest::qWaitFor(condition, kHangMilliseconds);
}
