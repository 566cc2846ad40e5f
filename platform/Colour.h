#pragma once

#include <cstdint>

// Two colour orders meet in this program, and the type name says which one a value has:
// ColorRef is the user interface's order (red in the low byte), RgbValue the image
// library's 0x00RRGGBB (blue in the low byte, as a palette entry stores it).
using ColorRef = uint32_t;
using RgbValue = uint32_t;

constexpr ColorRef MakeColorRef(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<ColorRef>(red) | (static_cast<ColorRef>(green) << 8) |
           (static_cast<ColorRef>(blue) << 16);
}

constexpr RgbValue MakeRgbValue(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<RgbValue>(blue) | (static_cast<RgbValue>(green) << 8) |
           (static_cast<RgbValue>(red) << 16);
}

// The channels of an image-library colour.
constexpr int RgbRed(RgbValue colour) {
    return int((colour >> 16) & 0xFF);
}
constexpr int RgbGreen(RgbValue colour) {
    return int((colour >> 8) & 0xFF);
}
constexpr int RgbBlue(RgbValue colour) {
    return int(colour & 0xFF);
}

// Converts either order into the other: swaps the low and third bytes, clears the top one.
constexpr uint32_t SwapRedBlueOrder(uint32_t colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Right and bottom are exclusive, as in the Windows rectangle.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

Rect IntersectRect(const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty one adds nothing.
Rect UnionRect(const Rect& a, const Rect& b);
