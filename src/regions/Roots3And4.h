#pragma once

// The real roots of polynomials of degree two to four in closed form, as the Graphics Gems
// collection publishes them: normal forms, Cardano's formula for the cubic and Ferrari's
// reduction through a resolvent cubic for the quartic. Coefficients come lowest order first
// (c[0] + c[1] x + c[2] x^2 ...); the highest must not be 0. Roots go to s unsorted, a double
// root once; the result is their count. No state: any thread may call them.

// c[0..2] in, room for 2 roots; 0, 1 or 2.
int SolveQuadric(const double c[3], double s[2]);
// c[0..3] in, room for 3 roots; 1, 2 or 3.
int SolveCubic(const double c[4], double s[3]);
// c[0..4] in, room for 4 roots; 0 to 4.
int SolveQuartic(const double c[5], double s[4]);
