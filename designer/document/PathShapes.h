#pragma once

#include <span>

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace brisquel::designer {

// Adds an elliptical arc of the ellipse inscribed in `rect`, its angles measured as the
// original drawing engine does: on the ellipse itself (the ray from the centre at that angle),
// growing from +x towards +y, the sweep signed. Connects to the current point.
void AddEllipticArc(QPainterPath& path, const QRectF& rect, double startDegrees, double sweepDegrees);

// Point of that ellipse at such an angle.
QPointF EllipsePoint(const QRectF& rect, double degrees);

// A cardinal spline through the points (tension 0.5) as cubic Bezier segments; closed adds
// the segment back to the first point and closes the figure. Equal consecutive points are
// allowed. Fewer than two points add nothing.
void AddCardinalCurve(QPainterPath& path, std::span<const QPointF> points, bool closed);

}  // namespace brisquel::designer
