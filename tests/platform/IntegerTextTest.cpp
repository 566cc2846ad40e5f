#include "platform/IntegerText.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(IntegerText, ReadsTypedIntegersAsTheEditsDoAndSaturates) {
    struct Case {
        std::u16string text;
        int value;
    };
    const Case cases[] = {
        {u"", 0},
        {u"  \t", 0},
        {u"-", 0},
        {u"--5", 0},
        {u"- 5", 0},
        {u"x12", 0},
        {u"\t 12 3", 12},
        {u"+007", 7},
        {u"-0", 0},
        {u"12가", 12},
        {u"\u3000"
         u"5",
         0}, // only ASCII blanks are skipped
        {u"2147483647", INT_MAX},
        {u"2147483648", INT_MAX},
        {u"-2147483648", INT_MIN},
        {u"-2147483649", INT_MIN},
        // Far past any 64-bit value: the digits keep coming, the value stays at the limit.
        {u"99999999999999999999999999999999", INT_MAX},
        {u"-99999999999999999999999999999999", INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseEditInt(c.text), c.value) << std::string(c.text.begin(), c.text.end());
}
