#pragma once

#include "PlaneVector.h"

// The point of a cubic Bézier segment nearest to a given point, by P. J. Schneider's method from
// the Graphics Gems collection (1990): the squared distance is stationary where
// (B(t) - p) . B'(t) = 0, a polynomial of degree five whose Bernstein coefficients follow from the
// control points; its roots in [0, 1] are isolated by halving the parameter range until a span's
// control polygon crosses zero once and is flat, and the nearest of t = 0, those roots and t = 1
// wins (a later candidate only when strictly nearer).
//
// The halving stops at depth 32 and a span counts as flat once the zero of its control polygon
// is known to within 2^-33: finer than the integer pixels the curves are drawn in, and half the
// published depth, since the hover path asks for every segment of an outline on each mouse move.
// No state: any thread may call it.

// control: start point, first handle, second handle, end point. parameter, when given, receives
// the t of the answer.
Vector2 NearestPointOnCurve(const Vector2 &point, const Vector2 control[4], double *parameter = nullptr);
