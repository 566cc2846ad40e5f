// The check must report lines 7, 8, 11, 12, 15, 16, 19, 28, 33, 36, 40 and 43, and nothing else.
// A conversion named in a comment, as s.toStdU16String() here, or in a string is not looked at.
#include "platform/qt/QtText.h"

const char* said = "QString::fromUtf16( s.toStdU16String()";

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

// QString's own spellings of the same crossings, in helpers that do more than convert.
std::u16string word(const QString& s, qsizetype n) { return s.left(n).toStdU16String(); }

QString fromUnits(const char16_t* units, qsizetype n) {
    return QString(reinterpret_cast<const QChar*>(units), n).trimmed();
}

QStringView viewOf(const std::u16string& s, qsizetype n) {
    return QStringView(reinterpret_cast<const QChar *>(s.data()), n).trimmed();
}

const char16_t* unitsOf(const QString& s) { return reinterpret_cast<const char16_t*>(s.unicode()); }
