/*
 * Intersects and joins rectangles with exclusive right and bottom edges.
 */
#include "platform/Colour.h"

#include <algorithm>

Rect IntersectRect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that are apart or only touch give all zeros, not crossed edges.
    if (r.IsEmpty()) return Rect{};
    return r;
}

Rect UnionRect(const Rect& a, const Rect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}
