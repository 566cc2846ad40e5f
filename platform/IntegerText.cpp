/*
 * Reads an optionally signed decimal number from UTF-16 text in one pass, accumulating in 64 bits
 * and narrowing to int only at the end.
 */
#include "platform/IntegerText.h"

#include <algorithm>
#include <climits>
#include <cstdint>

int ParseEditInt(std::u16string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    // One past INT_MAX is still exact for INT_MIN; anything beyond it saturates.
    constexpr int64_t kCap = int64_t(INT_MAX) + 1;
    int64_t value = 0;
    // Capping at every step keeps value * 10 far inside int64_t, however many digits follow.
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - u'0'), kCap);
    return static_cast<int>(std::clamp<int64_t>(negative ? -value : value, INT_MIN, INT_MAX));
}
