// Points, bounds, curve flattening and hit tests of the polygon family.
#include <algorithm>
#include <cmath>

#include <QPainterPath>
#include <QPolygonF>

#include "designer/document/DrawPoly.h"
#include "designer/document/Geometry.h"

namespace brisquel::designer {
namespace {

// The odd-even rule matches OnDraw, so where the polygon overlaps itself the hit test has the same
// holes as the painted fill. Closing the subpath joins the last point to the first.
QPainterPath PolygonRegion(const std::vector<LabelPoint>& points) {
    QPolygonF polygon;
    for (const auto& p : points) polygon << QPointF(p.x, p.y);
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

}  // namespace

LabelPoint CDrawPoly::GetHandle(int handle) const {
    // Handle numbers start at 1, so handle n is points[n - 1]; a number out of range gives a
    // default point instead of reading outside the vector.
    if (handle < 1 || handle > static_cast<int>(points.size())) return {};
    return points[static_cast<std::size_t>(handle - 1)];
}

void CDrawPoly::AddPoint(LabelPoint point, const ViewContext* view) {
    if (!points.empty() && points.back() == point) return;
    if (points.size() >= 0xFFFF) return;  // the file holds the count in 16 bits
    // The recorded capacity grows ten at a time before the point goes in: from 0 it becomes 10 at
    // the first point and 20 at the eleventh, capped at what 16 bits hold.
    if (points.size() >= capacity)
        capacity = static_cast<std::uint16_t>(std::min<std::size_t>(capacity + 10u, 0xFFFF));
    points.push_back(point);
    // RecalcBounds already repaints when the position changes, so a separate repaint is needed
    // only when the new point left the bounds alone.
    if (!RecalcBounds(view)) Invalidate(view);
}

void CDrawPoly::RemovePoint(const ViewContext* view) {
    const std::size_t minimum = (polyShape == polygon || polyShape == closedCurve) ? 3 : 2;
    if (points.size() <= minimum) return;
    // The selection number is not changed by a removal, so it then names the point that followed.
    // After the last point was removed it lies past the end, and this check makes another call do
    // nothing.
    if (selectedPoint < 1 || selectedPoint > static_cast<int>(points.size())) return;
    points.erase(points.begin() + (selectedPoint - 1));
    Invalidate(view);
    RecalcBounds(view);
}

// Finds a tangent at each point by solving a three-term linear system, one row per point, then
// walks each chord as a cubic Hermite segment. RecalcBounds and Intersects both use the result, so
// the bounds and the hit test follow the same curve. No points give an empty list, and a single
// distinct point gives just itself.
std::vector<LabelPoint> CDrawPoly::FlattenCurve(const std::vector<LabelPoint>& input) {
    // Equal consecutive points make a chord without length and a ratio without a value; they
    // add nothing to the curve's shape, so they are passed over.
    std::vector<LabelPoint> pts;
    for (const auto& p : input)
        if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
    std::vector<LabelPoint> out;
    const std::size_t n = pts.size();
    if (n < 2) {
        if (n == 1) out.push_back(pts[0]);
        return out;
    }
    // Per chord: the x and y difference, the length, and the ratio of its length to that of the
    // next chord. The last chord has no successor and takes ratio 1.
    std::vector<float> dx(n - 1), dy(n - 1), s(n - 1), r(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        dx[i] = static_cast<float>(pts[i + 1].x) - static_cast<float>(pts[i].x);
        dy[i] = static_cast<float>(pts[i + 1].y) - static_cast<float>(pts[i].y);
        s[i] = std::sqrt(dx[i] * dx[i] + dy[i] * dy[i]);
    }
    for (std::size_t i = 0; i + 2 < n; ++i) r[i] = s[i + 1] > 0 ? s[i] / s[i + 1] : 1.0f;
    r[n - 2] = 1.0f;
    std::vector<float> a(n, 1.0f), b(n), c(n, 0.0f), rx(n), ry(n);
    // The first and last rows fix the ends of the system. With only (0, 0) and (30, 0), both rows
    // reduce to 2 * own + other = 90, which the tangent 30 solves, so the curve is a straight
    // line.
    b[0] = 2.0f;
    c[0] = r[0];
    rx[0] = 3 * dx[0];
    ry[0] = 3 * dy[0];
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Row i ties its tangent to both neighbours, weighted by the chord length ratio. With
        // equal chords the ratio is 1 and the factors become 1, 4, 1 against 3 * (dx[i] + dx[i -
        // 1]).
        b[i] = 2 * r[i - 1] * (r[i - 1] + 1);
        c[i] = r[i - 1] * r[i - 1] * r[i];
        rx[i] = 3 * (r[i - 1] * r[i - 1] * dx[i] + dx[i - 1]);
        ry[i] = 3 * (r[i - 1] * r[i - 1] * dy[i] + dy[i - 1]);
    }
    b[n - 1] = 2 * r[n - 2];
    rx[n - 1] = 3 * dx[n - 2];
    ry[n - 1] = 3 * dy[n - 2];
    const auto safeDiv = [](float num, float den) { return den != 0 ? num / den : 0.0f; };
    std::vector<float> tx(n), ty(n);
    for (std::size_t i = 0; i < n; ++i) {
        tx[i] = safeDiv(rx[i], b[i]);
        ty[i] = safeDiv(ry[i], b[i]);
    }
    // Each round computes new tangents purely from the previous round's, which is why they go to
    // nx and ny and are swapped in afterwards; writing in place would change the result. In the
    // two-point example the values go 45, 22.5, 33.75 and close in on 30. The round count is
    // fixed, so the cost is bounded for any input.
    for (int iteration = 0; iteration < 10; ++iteration) {
        std::vector<float> nx(n), ny(n);
        for (std::size_t i = 0; i < n; ++i) {
            float sx = rx[i], sy = ry[i];
            if (i > 0) {
                sx -= a[i] * tx[i - 1];
                sy -= a[i] * ty[i - 1];
            }
            if (i + 1 < n) {
                sx -= c[i] * tx[i + 1];
                sy -= c[i] * ty[i + 1];
            }
            nx[i] = safeDiv(sx, b[i]);
            ny[i] = safeDiv(sy, b[i]);
        }
        tx.swap(nx);
        ty.swap(ny);
    }
    const auto toInt = [](float v) {
        // Converting a float outside the int range is undefined, so values are held to two
        // thousand million either way, and a NaN or infinity becomes 0.
        if (!std::isfinite(v)) return 0;
        return static_cast<int>(std::clamp(v, -2.0e9f, 2.0e9f));
    };
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // The tangent at the far end is measured along the next chord; the length ratio rescales
        // it to this one.
        const float ex = r[i] * tx[i + 1], ey = r[i] * ty[i + 1];
        const float big = std::max(std::fabs(std::trunc(dx[i])), std::fabs(std::trunc(dy[i])));
        // Steps of about 8 units; a chord longer than any label (a damaged file) gets no more
        // than kMaxSteps of them.
        constexpr float kMaxSteps = 1024.0f;
        // The longer side of the chord sets the step count: 80 by 30 gives 10 steps, and under 8
        // units still gives one.
        const int m = std::max(1, static_cast<int>(std::min(big / 8.0f, kMaxSteps)));
        out.push_back(pts[i]);
        for (int k = 1; k <= m; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(m);
            // At t = 1 the weights are 1, 0 and 0, so each chord ends on the next input point; at
            // t = 0.5 they are 0.5, 0.125 and -0.125.
            const float h1 = t * t * (3 - 2 * t), h2 = t * (t - 1) * (t - 1), h3 = t * t * (t - 1);
            out.push_back({toInt(pts[i].x + dx[i] * h1 + tx[i] * h2 + ex * h3),
                           toInt(pts[i].y + dy[i] * h1 + ty[i] * h2 + ey * h3)});
        }
    }
    return out;
}

bool CDrawPoly::RecalcBounds(const ViewContext* view) {
    if (points.empty()) return false;
    LabelRect bounds{points[0].x, points[0].y, points[0].x, points[0].y};
    const auto widen = [&](const LabelPoint& p) {
        bounds.left = std::min(bounds.left, p.x);
        bounds.right = std::max(bounds.right, p.x);
        bounds.top = std::min(bounds.top, p.y);
        bounds.bottom = std::max(bounds.bottom, p.y);
    };
    // A curve can bulge beyond its points, so the flattened form is measured. Two points make a
    // straight line, for which the points themselves are enough.
    if ((polyShape == curve || polyShape == closedCurve) && points.size() > 2) {
        for (const auto& p : FlattenCurve(points)) widen(p);
    } else {
        for (const auto& p : points) widen(p);
    }
    // Points (0, 0) and (100, 50) give a position from (-20, -20) to (120, 70).
    bounds = {bounds.left - 20, bounds.top - 20, bounds.right + 20, bounds.bottom + 20};
    if (bounds == position) return false;
    // Repainted before and after the change, so that both the old area and the new one are
    // refreshed.
    Invalidate(view);
    position = bounds;
    RecomputeAspectRatio();
    Invalidate(view);
    return true;
}

void CDrawPoly::MoveTo(const LabelRect& rect, const ViewContext* view) {
    if (rect == position) return;
    Invalidate(view);
    // The points shift by the movement of the top-left corner and are not scaled to a new size.
    // The difference must be taken before the position is replaced.
    const std::int32_t dx = rect.left - position.left, dy = rect.top - position.top;
    for (auto& p : points) {
        p.x += dx;
        p.y += dy;
    }
    position = rect;
    Invalidate(view);
}

void CDrawPoly::Offset(int dx, int dy) {
    CDrawObj::Offset(dx, dy);
    for (auto& p : points) {
        p.x += dx;
        p.y += dy;
    }
}

void CDrawPoly::MoveHandleTo(int handle, LabelPoint p, const ViewContext* view) {
    if (handle < 1 || handle > static_cast<int>(points.size())) return;
    if (points[static_cast<std::size_t>(handle - 1)] == p) return;
    if (view != nullptr && view->alt) {
        // Integer division rounds toward zero: with a step of 10, 37 becomes 30 and -37 becomes
        // -30. A step below 1 is skipped, which also avoids dividing by zero.
        if (view->snapStepX >= 1) p.x = (p.x / view->snapStepX) * view->snapStepX;
        if (view->snapStepY >= 1) p.y = (p.y / view->snapStepY) * view->snapStepY;
    }
    // The 45-degree snap is relative to the previous point, so the first handle has none. It runs
    // after the grid snap and has the last word on the final place.
    if (view != nullptr && view->shift && handle > 1)
        p = geometry::SnapTo45Degrees(points[static_cast<std::size_t>(handle - 2)], p);
    points[static_cast<std::size_t>(handle - 1)] = p;
    RecalcBounds(view);
    // An inner point can move without changing the bounds, in which case RecalcBounds repaints
    // nothing.
    Invalidate(view);
}

bool CDrawPoly::Intersects(const LabelRect& rect) const {
    const LabelRect r = Normalized(rect);
    if (!RectsIntersect(position, r)) return false;
    const QRectF area(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (polyShape == polygon) return PolygonRegion(points).intersects(area);
    // The line tests probe a box of one unit around the left-top corner of the rectangle as passed
    // in: a corner at (50, 50) gives 49 to 51 on both axes.
    const LabelRect probe{rect.left - 1, rect.top - 1, rect.left + 1, rect.top + 1};
    if (polyShape == polyline) {
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            if (SegmentBandHit(points[i], points[i + 1], probe)) return true;
        return false;
    }
    const std::vector<LabelPoint> flat = FlattenCurve(points);
    for (std::size_t i = 0; i + 1 < flat.size(); ++i)
        if (SegmentBandHit(flat[i], flat[i + 1], probe)) return true;
    // An open curve is hit only on its line. A closed one also counts hits inside the polygon
    // through its points.
    if (polyShape == curve) return false;
    return PolygonRegion(points).intersects(area);
}

void CDrawPoly::CopyAttributes(const CDrawObj& source) {
    CDrawObj::CopyAttributes(source);
    // The shape is taken only from another polygon object; the points stay this object's own.
    if (const auto* s = dynamic_cast<const CDrawPoly*>(&source)) polyShape = s->polyShape;
}

}  // namespace brisquel::designer
