#pragma once

// The few two-dimensional vector operations the nearest-point search on a cubic curve is written
// with, after the vector library that accompanies the Graphics Gems collection. Plain values, no
// state: any thread may use them.

struct Vector2 {
    double x = 0;
    double y = 0;
};

inline Vector2 V2Sub(const Vector2 &a, const Vector2 &b)
{
    return Vector2{a.x - b.x, a.y - b.y};
}

inline Vector2 V2Add(const Vector2 &a, const Vector2 &b)
{
    return Vector2{a.x + b.x, a.y + b.y};
}

inline Vector2 V2Scale(const Vector2 &v, double factor)
{
    return Vector2{v.x * factor, v.y * factor};
}

inline double V2Dot(const Vector2 &a, const Vector2 &b)
{
    return a.x * b.x + a.y * b.y;
}

inline double V2SquaredLength(const Vector2 &v)
{
    return v.x * v.x + v.y * v.y;
}

// The point a + (b - a) t.
inline Vector2 V2Lerp(const Vector2 &a, const Vector2 &b, double t)
{
    return Vector2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
