#include "shell/FrameHelpers.h"

#include "image/ZuGrim.h"
#include "platform/CheckedSize.h"
#include "platform/IntegerText.h"
#include "platform/Locations.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

int DocumentSerialCounter::NextDocumentSerial() {
    // Stops only where int ends, billions of documents away.
    if (m_nDocSerial < INT_MAX) ++m_nDocSerial;
    return m_nDocSerial;
}

Point PointOnEllipse(double angleDegrees, int cx, int cy, int rx, int ry) {
    if (angleDegrees < 0) angleDegrees += 360;
    const double radians = angleDegrees * kDegreeToRadian;
    const double x = cx + rx * std::cos(radians);
    const double y = cy - ry * std::sin(radians);
    // Out-of-range results (absurd radii) clamp instead of overflowing the conversion.
    auto toInt = [](double v) {
        if (!(v > INT32_MIN)) return INT32_MIN;
        if (!(v < INT32_MAX)) return INT32_MAX;
        return static_cast<int32_t>(v);
    };
    return {toInt(x), toInt(y)};
}

ToolCursor LoadToolCursor(int kind) {
    switch (kind) {
    case 1:
        return ToolCursor::Arrow;
    case 2:
        return ToolCursor::UpArrow;
    case 3:
        return ToolCursor::Program;
    case 4:
        return ToolCursor::IBeam;
    default:
        return ToolCursor::Cross;
    }
}

namespace {

bool isBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The text after the leading blanks, as ASCII up to the first character that is not.
std::string asciiAfterBlanks(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    std::string ascii;
    for (; i < text.size() && text[i] < 0x80; ++i)
        ascii += static_cast<char>(text[i]);
    return ascii;
}

} // namespace

double DialogTextToDouble(std::u16string_view text) {
    const std::string ascii = asciiAfterBlanks(text);
    const char* first = ascii.data();
    const char* last = ascii.data() + ascii.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) negative = *first++ == '-';
    // from_chars also reads "inf" and "nan", which no edit field takes for a number.
    if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.'))
        return 0;
    double value = 0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::invalid_argument) return 0;
    // Out of range: from_chars leaves value alone; the C library gives infinity for an
    // overflow and 0 for an underflow (a negative exponent).
    if (result.ec == std::errc::result_out_of_range) {
        const std::string_view number(first, static_cast<size_t>(result.ptr - first));
        const bool underflow = number.find("e-") != std::string_view::npos ||
                               number.find("E-") != std::string_view::npos;
        value = underflow ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

FrameFolders FrameFolders::AtLaunch() {
    FrameFolders folders;
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (!error) folders.m_szStartFolder = Utf8ToUtf16(current.string());
    folders.m_szProgramFolder = Utf8ToUtf16(Locations::ResourceFolder());
    return folders;
}
