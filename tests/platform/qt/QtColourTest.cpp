/*
 * Converts colours between ColorRef and QColor in both directions from one table of cases, then
 * checks that a round trip leaves the colour itself unchanged.
 */
#include "platform/qt/QtColour.h"

#include <gtest/gtest.h>

namespace {

struct ColourCase {
    ColorRef colour;
    int red, green, blue;
};

// 0x123456 shows the byte order best: red is the low byte 0x56, green is 0x34 and blue is 0x12.
constexpr ColourCase kColourCases[] = {
    {0x0000FF, 255, 0, 0},        {0x00FF00, 0, 255, 0}, {0xFF0000, 0, 0, 255},
    {0x123456, 0x56, 0x34, 0x12}, {0x000000, 0, 0, 0},   {0xFFFFFF, 255, 255, 255},
};

TEST(QtColourTest, ColorRefKeepsRedInTheLowByte) {
    for (const ColourCase& c : kColourCases) {
        const QColor colour = ToQColor(c.colour);
        EXPECT_EQ(colour, QColor(c.red, c.green, c.blue)) << std::hex << c.colour;
        EXPECT_EQ(colour.alpha(), 255) << std::hex << c.colour;
        EXPECT_EQ(ToColorRef(QColor(c.red, c.green, c.blue)), c.colour) << std::hex << c.colour;
    }
}

TEST(QtColourTest, RoundTripKeepsTheColourAndDropsTheRest) {
    for (const ColourCase& c : kColourCases)
        EXPECT_EQ(ToColorRef(ToQColor(c.colour)), c.colour) << std::hex << c.colour;
    // The top byte of a ColorRef and the alpha of a QColor are not part of the colour.
    EXPECT_EQ(ToQColor(0xFF0000FF), QColor(255, 0, 0));
    // The alpha of 0x80 is dropped, which leaves the top byte zero.
    EXPECT_EQ(ToColorRef(QColor(0x56, 0x34, 0x12, 0x80)), 0x123456u);
}

} // namespace
