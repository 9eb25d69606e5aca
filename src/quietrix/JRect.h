#pragma once

#include <algorithm>

// A rectangle: columns left .. right - 1 and rows top .. bottom - 1. JRect<int> has the layout
// and meaning of the interface's _QxRect.
template <typename T>
struct JRect {
    T left;
    T top;
    T right;
    T bottom;

    T width() const { return right - left; }
    T height() const { return bottom - top; }
    // True when the two share a pixel: rectangles that only touch do not intersect, and an
    // empty rectangle intersects nothing.
    bool intersects(const JRect &other) const
    {
        return std::max(left, other.left) < std::min(right, other.right) &&
               std::max(top, other.top) < std::min(bottom, other.bottom);
    }
};
