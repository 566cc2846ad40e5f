#pragma once

#include "platform/IntegerText.h"

#include <QString>

#include <string>
#include <string_view>

// The layers below speak UTF-16 in char16_t, as QString does: converting copies the units
// and never re-encodes, so unpaired surrogates survive the round trip.

inline QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A null pointer gives the empty string.
inline QString ToQString(const char16_t* text) {
    return text ? QString::fromUtf16(text) : QString();
}

inline std::u16string ToU16String(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

// Valid while text lives and is not changed.
inline std::u16string_view ToU16View(const QString& text) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                               static_cast<size_t>(text.size()));
}

// ParseEditInt for the text of an edit control.
inline int ParseEditInt(const QString& text) {
    return ParseEditInt(ToU16View(text));
}
