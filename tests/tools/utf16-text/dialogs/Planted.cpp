// The check must report lines 7, 8, 11, 12, 15, 19 and 28, and nothing else. A conversion
// named in this comment, QString::fromUtf16(x), or in a string is not looked at.
#include "platform/qt/QtText.h"

const char* said = "QString::fromUtf16(";

QString text(std::u16string_view t) {
    return QString::fromUtf16(t.data(), qsizetype(t.size()));
}

QString title(const std::u16string& name) {
    return QString::fromStdU16String(name);
}

std::u16string u16(const QString& text) {
    return text.toStdU16String();
}

const char16_t* units(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

// A helper that does more than convert is left alone.
QString samePathKey(const std::u16string& path) {
    const QString full = ToQString(path);
    return full.toLower();
}

// Even through the shared converter, a helper that only converts is a second name for it.
QString shown(std::u16string_view t) {
    return ToQString(t);
}
