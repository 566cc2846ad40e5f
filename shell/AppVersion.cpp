/*
 * Turns the version number into dotted text, leaving a place empty once the digits run out.
 */
#include "shell/AppVersion.h"

std::u16string FormatAboutVersion(int version) {
    const std::string digits = std::to_string(version);
    std::u16string text = u" ";
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0) text += u'.';
        if (i < digits.size()) text += static_cast<char16_t>(digits[i]);
    }
    return text;
}
