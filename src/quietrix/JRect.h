#pragma once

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
};
