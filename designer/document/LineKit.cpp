/*
 * Strokes outlines with dashes and draws lines with end arrows through QPainter. DrawArrowLine
 * adjusts the line's ends by ArrowInset, strokes it with StrokePath and fills the outlines
 * ArrowCapPath makes from the unit shapes. StrokePath leaves most work to a QPen and builds its
 * own area only for triangle dash caps, from the pieces DashPath cuts. Dash lengths are multiples
 * of the line width throughout.
 */
#include "designer/document/LineKit.h"

#include <cmath>
#include <vector>

#include <QPainterPathStroker>
#include <QPen>

namespace brisquel::designer {
namespace {

// Lengths alternate dash and gap, starting with a dash. Each list has an even count, which keeps
// DashPath's on flag in step with its index when the pattern wraps. An empty list means solid,
// also for unknown styles.
std::vector<double> DashPattern(std::uint32_t dashStyle) {
    switch (dashStyle) {
        case 1:
            return {3, 1};
        case 2:
            return {1, 1};
        case 3:
            return {3, 1, 1, 1};
        case 4:
            return {3, 1, 1, 1, 1, 1};
        default:
            return {};
    }
}

// The origin is the line's end point and +x points outward, so a shape may reach past the end: the
// diamond spans -2 to 2. An unknown style leaves the path empty, which ArrowCapPath turns into no
// cap.
QPainterPath CapShape(std::uint32_t style) {
    QPainterPath p;
    switch (style) {
        case 17:
            p.addRect(-1, -1, 2, 2);
            break;
        case 18:
            p.addEllipse(-1, -1, 2, 2);
            break;
        case 19:
            p.addPolygon(QPolygonF({{-2, 0}, {0, -1}, {2, 0}, {0, 1}}));
            p.closeSubpath();
            break;
        case 20:
            p.addPolygon(QPolygonF({{-1, -1}, {1, 0}, {-1, 1}}));
            p.closeSubpath();
            break;
        // Left open on purpose: the two arms meet at (2, 0), and ArrowCapPath strokes them instead
        // of filling.
        case 241:
            p.addPolygon(QPolygonF({{-2, -2}, {2, 0}, {-2, 2}, {2, 0}}));
            break;
        case 242:
            p.addPolygon(QPolygonF({{-1, 0}, {-2, 2}, {2, 0}, {-2, -2}}));
            p.closeSubpath();
            break;
        default:
            break;
    }
    return p;
}

// Length of the path's control polygon: at least its length, cheap, and never recursing.
double ControlLength(const QPainterPath& path, bool* finite) {
    double length = 0;
    *finite = true;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!std::isfinite(e.x) || !std::isfinite(e.y)) *finite = false;
        // A move starts a new subpath, so the jump to it adds no length.
        if (i > 0 && !e.isMoveTo())
            length += std::hypot(e.x - path.elementAt(i - 1).x, e.y - path.elementAt(i - 1).y);
    }
    return length;
}

}  // namespace

// The pattern restarts with a full dash on each subpath but runs on across the corners within one.
QPainterPath DashPath(const QPainterPath& path, const LineStyle& style) {
    const std::vector<double> pattern = DashPattern(style.dashStyle);
    QPainterPath dashes;
    // A width of zero or less counts as 1; zero-length dashes would never use up a segment.
    const double unit = style.width > 0 ? style.width : 1.0;
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        if (pattern.empty()) {
            dashes.addPolygon(poly);
            continue;
        }
        std::size_t index = 0;
        double left = pattern[0] * unit;
        bool on = true;
        bool open = false;
        for (int i = 0; i + 1 < poly.size(); ++i) {
            QPointF a = poly[i];
            const QPointF b = poly[i + 1];
            double segment = QLineF(a, b).length();
            if (segment <= 0) continue;  // equal points add nothing
            while (segment > 0) {
                // With width 2 and pattern {3, 1}, a segment of 10 gives a dash from 0 to 6, a gap
                // to 8 and a dash to 10; the 4 still left of that dash carry into the next
                // segment.
                const double step = std::min(left, segment);
                const QPointF next = a + (b - a) * (step / QLineF(a, b).length());
                if (on) {
                    // A dash already open at a corner goes on in the same subpath, so it bends and
                    // does not split in two.
                    if (!open) dashes.moveTo(a);
                    dashes.lineTo(next);
                    open = true;
                }
                a = next;
                segment -= step;
                left -= step;
                // The tolerance takes up rounding from the subtractions, which could otherwise
                // leave a sliver of a dash or gap.
                if (left <= 1e-9) {
                    index = (index + 1) % pattern.size();
                    left = pattern[index] * unit;
                    on = !on;
                    open = false;
                }
            }
        }
    }
    return dashes;
}

void StrokePath(QPainter& painter, const QPainterPath& path, const LineStyle& style) {
    const std::vector<double> pattern = DashPattern(style.dashStyle);
    // Our own dashes are for triangle caps; a path with a very great many of them (a huge
    // object) takes the painter's dashes with flat caps instead.
    const double unit = style.width > 0 ? style.width : 1.0;
    bool finite = true;
    const double length = ControlLength(path, &finite);
    if (!finite) return;  // a path with no place on the page draws nothing
    // At width 2, for example, paths of 400000 units or more go to the painter.
    const bool ownDashes = !pattern.empty() && style.dashCap == 3 && length / unit < 200000.0;
    if (!ownDashes) {
        QPen pen(style.brush, style.width);
        // The cap style applies to dashes only: a solid line ends flat even when dashCap is 2.
        pen.setCapStyle(style.dashCap == 2 && !pattern.empty() ? Qt::RoundCap : Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        if (!pattern.empty()) {
            QList<qreal> dashes(pattern.begin(), pattern.end());
            pen.setDashPattern(dashes);
        }
        painter.strokePath(path, pen);
        return;
    }
    // Triangle caps: each dash is stroked flat and gets a point half a width long at each end.
    QPainterPathStroker stroker;
    stroker.setWidth(style.width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    QPainterPath area;
    const double half = style.width / 2;
    for (const QPolygonF& dash : DashPath(path, style).toSubpathPolygons()) {
        if (dash.size() < 2) continue;
        QPainterPath one;
        one.addPolygon(dash);
        area.addPath(stroker.createStroke(one));
        // Here u points outward and n across the dash. For width 4 and a dash ending at (10, 0)
        // along +x, the corners are (10, 2), (12, 0) and (10, -2).
        const auto point = [&](QPointF from, QPointF end) {
            const QLineF l(from, end);
            if (l.length() <= 0) return;
            const QPointF u = (end - from) / l.length();
            const QPointF n(-u.y(), u.x());
            QPolygonF tri({end + n * half, end + u * half, end - n * half});
            area.addPolygon(tri);
            area.closeSubpath();
        };
        point(dash[1], dash[0]);
        point(dash[dash.size() - 2], dash[dash.size() - 1]);
    }
    // Pieces can overlap at corners and points; the default odd-even rule would leave holes where
    // two cover the same spot. One fill also lays a translucent brush down once.
    area.setFillRule(Qt::WindingFill);
    painter.fillPath(area, style.brush);
}

// The stealth shape's notch lies one size behind the tip, so the line stops there; for the open
// arrow it runs one size further out.
double ArrowInset(const ArrowEnd& end) {
    const double inset = end.style == 241 ? -1.0 : end.style == 242 ? 1.0 : 0.0;
    return inset * end.size;
}

QPainterPath ArrowCapPath(const ArrowEnd& end, QPointF from, QPointF tip, double lineWidth) {
    QPainterPath shape = CapShape(end.style);
    const QLineF line(from, tip);
    // Without a direction there is no way to turn the cap; the negated test also rejects a NaN
    // size.
    if (shape.isEmpty() || line.length() <= 0 || !(end.size > 0)) return {};
    // The unit shape points along +x; the cap's axis runs along the line, outward at the tip.
    const double angle = std::atan2(tip.y() - from.y(), tip.x() - from.x()) * 180.0 / 3.141592653589793;
    QTransform t;
    // QTransform applies the last call first: scale, rotate, then move. Style 20 with size 3 at
    // (10, 0) on a line along +x has its point at (13, 0) and its back corners at (7, -3) and (7,
    // 3).
    t.translate(tip.x(), tip.y());
    t.rotate(angle);
    t.scale(end.size, end.size);
    shape = t.map(shape);
    if (end.style == 241) {
        // The open arrow is two strokes, not an area.
        QPainterPathStroker stroker;
        // Stroking comes after scaling, so the arms are as thick as the line whatever the cap's
        // size.
        stroker.setWidth(lineWidth > 0 ? lineWidth : 1.0);
        stroker.setCapStyle(Qt::FlatCap);
        return stroker.createStroke(shape);
    }
    return shape;
}

void DrawArrowLine(QPainter& painter, QLineF line, const LineStyle& style, const ArrowEnd& start,
                   const ArrowEnd& end, bool drawLine) {
    const QPointF a = line.p1(), b = line.p2();
    const double length = line.length();
    if (drawLine) {
        QLineF shown = line;
        // A zero-length line has no direction to move its ends along and is stroked as it is.
        if (length > 0) {
            const QPointF u = (b - a) / length;
            if (start.style != 16 && start.style != 255) shown.setP1(a + u * ArrowInset(start));
            if (end.style != 16 && end.style != 255) shown.setP2(b - u * ArrowInset(end));
        }
        QPainterPath path(shown.p1());
        path.lineTo(shown.p2());
        StrokePath(painter, path, style);
    }
    // Swapping the end points makes each cap face outward. The caps are filled after the line and
    // so lie over it.
    painter.fillPath(ArrowCapPath(start, b, a, style.width), style.brush);
    painter.fillPath(ArrowCapPath(end, a, b, style.width), style.brush);
}

}  // namespace brisquel::designer
