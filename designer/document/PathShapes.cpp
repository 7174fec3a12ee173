/*
 * Adds elliptical arcs and smooth curves to a QPainterPath. Arc angles are given as rays from the
 * centre, while Qt wants the ellipse's parametric angle, so both ellipse functions convert through
 * ParametricDegrees first.
 */
#include "designer/document/PathShapes.h"

#include <cmath>
#include <vector>

namespace brisquel::designer {
namespace {

constexpr double kPi = 3.141592653589793;

// Parametric angle (degrees) of the point that lies on the ray at `degrees`.
double ParametricDegrees(double rx, double ry, double degrees) {
    const double a = degrees * kPi / 180.0;
    if (rx <= 0 || ry <= 0) return degrees;
    // With rx 2 and ry 1, a ray at 45 degrees gives atan2(2, 1), about 63.4 degrees; that
    // parameter lands on (0.894, 0.894), which is on the ray.
    return std::atan2(rx * std::sin(a), ry * std::cos(a)) * 180.0 / kPi;
}

}  // namespace

QPointF EllipsePoint(const QRectF& rect, double degrees) {
    const double rx = rect.width() / 2, ry = rect.height() / 2;
    const double t = ParametricDegrees(rx, ry, degrees) * kPi / 180.0;
    return {rect.center().x() + rx * std::cos(t), rect.center().y() + ry * std::sin(t)};
}

void AddEllipticArc(QPainterPath& path, const QRectF& rect, double startDegrees, double sweepDegrees) {
    if (!std::isfinite(startDegrees) || !std::isfinite(sweepDegrees)) return;
    const double rx = std::fabs(rect.width() / 2), ry = std::fabs(rect.height() / 2);
    const QRectF r = rect.normalized();
    double t1, sweep;
    // A full turn or more is drawn as exactly one turn, since the two converted ends could
    // coincide and leave no sweep.
    if (std::fabs(sweepDegrees) >= 360.0) {
        t1 = ParametricDegrees(rx, ry, startDegrees);
        sweep = sweepDegrees > 0 ? 360.0 : -360.0;
    } else {
        t1 = ParametricDegrees(rx, ry, startDegrees);
        double t2 = ParametricDegrees(rx, ry, startDegrees + sweepDegrees);
        // atan2 wraps at 180 degrees: on a circle, start 100 and sweep 160 give ends 100 and -100,
        // a difference of -200, which the loops bring back to 160.
        sweep = t2 - t1;
        // Keep the winding of the requested sweep.
        while (sweep - sweepDegrees > 180.0) sweep -= 360.0;
        while (sweepDegrees - sweep > 180.0) sweep += 360.0;
    }
    // Qt counts angles the other way round (towards -y).
    if (path.isEmpty()) path.arcMoveTo(r, -t1);
    // On a path already begun, arcTo first draws a line from the current point to the start of the
    // arc.
    path.arcTo(r, -t1, -sweep);
}

void AddCardinalCurve(QPainterPath& path, std::span<const QPointF> points, bool closed) {
    const std::size_t n = points.size();
    if (n < 2) return;
    constexpr double kFactor = 0.5 / 3.0;  // tension / 3
    // Neighbours past the ends: a closed curve wraps round, so -1 is the last point, while an open
    // one repeats its end point.
    const auto at = [&](std::ptrdiff_t i) {
        const auto count = static_cast<std::ptrdiff_t>(n);
        if (closed) return points[static_cast<std::size_t>(((i % count) + count) % count)];
        if (i < 0) return points[0];
        if (i >= count) return points[n - 1];
        return points[static_cast<std::size_t>(i)];
    };
    path.moveTo(points[0]);
    const std::size_t segments = closed ? n : n - 1;
    for (std::size_t s = 0; s < segments; ++s) {
        const auto i = static_cast<std::ptrdiff_t>(s);
        const QPointF p0 = at(i), p1 = at(i + 1);
        // The control points lie a sixth of the distance between the neighbours away: the open
        // curve (0,0), (6,0) gets them at x = 1 and x = 5.
        const QPointF c1 = p0 + (p1 - at(i - 1)) * kFactor;
        const QPointF c2 = p1 - (at(i + 2) - p0) * kFactor;
        path.cubicTo(c1, c2, p1);
    }
    if (closed) path.closeSubpath();
}

}  // namespace brisquel::designer
