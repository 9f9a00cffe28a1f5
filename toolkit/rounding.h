// Integer results of derived geometry and colours: the nearest integer with
// halves away from zero, and division rounding toward minus infinity.
#pragma once

// Inline because lround is a library call and the soft box rasteriser makes
// several per pixel. The fraction v - trunc(v) is exact, so the half test is
// too. v must lie within the int range.
inline int roundHalfAway(double v) {
    const int whole = static_cast<int>(v);  // truncates toward zero
    const double fraction = v - whole;
    if (fraction >= 0.5) return whole + 1;
    if (fraction <= -0.5) return whole - 1;
    return whole;
}

// a / b rounded toward minus infinity (C++ division truncates toward zero).
inline int floorDiv(int a, int b) {
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
