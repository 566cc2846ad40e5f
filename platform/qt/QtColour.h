#pragma once

#include "platform/Colour.h"

#include <QColor>

// The user interface's colours are ColorRef values (red in the low byte); the alpha of a
// QColor is dropped on the way back.

inline QColor ToQColor(ColorRef colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

inline ColorRef ToColorRef(const QColor& colour) {
    return MakeColorRef(uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue()));
}
