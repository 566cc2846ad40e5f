/*
 * Checks the conversions between UTF-16 and UTF-8 and the cutting of UTF-8 to a byte limit. Text
 * goes through both directions against literal bytes, so two matching errors cannot cancel each
 * other out. Malformed input must still yield text, with U+FFFD in place of the broken part.
 */
#include "platform/Utf.h"

#include <gtest/gtest.h>

TEST(Utf, ConvertsKoreanAndAstralCharactersBothWays) {
    const std::u16string korean = u"해당 파일.bmp";
    const std::string utf8 = "\xED\x95\xB4\xEB\x8B\xB9 \xED\x8C\x8C\xEC\x9D\xBC.bmp";
    EXPECT_EQ(Utf16ToUtf8(korean), utf8);
    EXPECT_EQ(Utf8ToUtf16(utf8), korean);

    // U+1F600 is a surrogate pair in UTF-16 and four bytes in UTF-8. The literals are split before
    // b because a hex escape would take the b as another digit.
    const std::u16string astral = u"a\U0001F600b";
    EXPECT_EQ(Utf16ToUtf8(astral), "a\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(Utf8ToUtf16("a\xF0\x9F\x98\x80" "b"), astral);
}

TEST(Utf, BrokenInputBecomesReplacementCharacters) {
    struct Case {
        const char* name;
        std::u16string in16;
        std::string expect8;
    } from16[] = {
        {"lone high surrogate", std::u16string{u'a', char16_t(0xD800), u'b'}, "a\xEF\xBF\xBD" "b"},
        {"lone low surrogate", std::u16string{char16_t(0xDC00)}, "\xEF\xBF\xBD"},
        {"high surrogate at the end", std::u16string{u'x', char16_t(0xDBFF)}, "x\xEF\xBF\xBD"},
    };
    for (const Case& c : from16) EXPECT_EQ(Utf16ToUtf8(c.in16), c.expect8) << c.name;

    struct Case8 {
        const char* name;
        std::string in8;
        std::u16string expect16;
    } from8[] = {
        {"stray continuation", "a\x80" "b", u"a\uFFFDb"},
        {"cut sequence keeps the next char", "\xED\x95" "A", u"\uFFFDA"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"truncated at the end", "z\xE2\x82", u"z\uFFFD"},
    };
    for (const Case8& c : from8) EXPECT_EQ(Utf8ToUtf16(c.in8), c.expect16) << c.name;
}

TEST(Utf, TruncationEndsOnACharacterBoundary) {
    const std::string text = "a\xEA\xB0\x80\xEA\xB0\x80"; // "a가가", 7 bytes
    EXPECT_EQ(TruncateUtf8(text, 7), text);
    EXPECT_EQ(TruncateUtf8(text, 6), "a\xEA\xB0\x80");
    // The second Hangul character fills bytes 4 to 6, so limits of 5 and 6 both fall inside it and
    // the cut goes back to 4 bytes.
    EXPECT_EQ(TruncateUtf8(text, 5), "a\xEA\xB0\x80");
    EXPECT_EQ(TruncateUtf8(text, 4), "a\xEA\xB0\x80");
    EXPECT_EQ(TruncateUtf8(text, 3), "a");
    EXPECT_EQ(TruncateUtf8(text, 1), "a");
    EXPECT_EQ(TruncateUtf8(text, 0), "");
    EXPECT_EQ(TruncateUtf8("", 5), "");
}
