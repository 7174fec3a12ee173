#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "designer/document/DrawObj.h"

// Small geometry shared by the objects' drawing and handle code.
namespace brisquel::designer::geometry {

inline constexpr double kPi = 3.141592653589793;

inline double Radians(double degrees) {
    return degrees * kPi / 180.0;
}
inline double Degrees(double radians) {
    return radians * 180.0 / kPi;
}

// Into [0, 360); what is not a number becomes 0.
inline float Wrap360(double degrees) {
    if (!std::isfinite(degrees)) return 0.0f;
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    return static_cast<float>(d >= 360.0 ? 0.0 : d);
}

// Toward zero, as every float-to-integer step of the label code; out of range saturates and
// what is not a number becomes 0, so no NaN reaches a stored position.
inline std::int32_t Trunc(double v) {
    if (!std::isfinite(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

// A dragged point with Shift held: moved onto the nearest horizontal, vertical or diagonal
// line through the fixed point (the angle rounded the way the drawing tools always have, with
// 3.14159 for pi).
inline LabelPoint SnapTo45Degrees(LabelPoint fixed, LabelPoint p) {
    const std::int32_t dx = fixed.x - p.x, dy = fixed.y - p.y;
    const double a = std::atan2(static_cast<double>(dx), static_cast<double>(dy)) * 180.0 / 3.14159;
    const std::int32_t d = (std::abs(dx) + std::abs(dy)) / 2;
    if ((a > -22.5 && a <= 22.5) || a <= -157.5 || a > 157.5) return {fixed.x, p.y};
    if ((a > 67.5 && a <= 112.5) || (a > -112.5 && a <= -67.5)) return {p.x, fixed.y};
    if (a > 22.5 && a <= 67.5) return {fixed.x - d, fixed.y - d};
    if (a > 112.5 && a <= 157.5) return {fixed.x - d, fixed.y + d};
    if (a > -67.5 && a <= -22.5) return {fixed.x + d, fixed.y - d};
    return {fixed.x + d, fixed.y + d};
}

}  // namespace brisquel::designer::geometry
