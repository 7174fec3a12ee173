#pragma once

#include <cstdint>

#include <QBrush>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

namespace brisquel::designer {

// How an outline is stroked: its brush, width in units, dash style (0 solid, 1 dash, 2 dot,
// 3 dash-dot, 4 dash-dot-dot; dash lengths count in line widths) and dash cap (0 flat,
// 2 round, 3 triangle).
struct LineStyle {
    QBrush brush;
    double width = 1.0;
    std::uint32_t dashStyle = 0;
    std::uint32_t dashCap = 0;
};

void StrokePath(QPainter& painter, const QPainterPath& path, const LineStyle& style);

// The dashes of a path as separate open polylines (each a subpath); a solid style returns the
// path flattened.
QPainterPath DashPath(const QPainterPath& path, const LineStyle& style);

// The end arrows of a line: styles 16 (none), 17 square, 18 oval, 19 diamond, 20 arrow,
// 241 open arrow, 242 stealth arrow; anything else draws none. `size` scales the cap's unit
// shape in units.
struct ArrowEnd {
    std::uint32_t style = 16;
    double size = 0;
};

// The cap outline at the line end `tip` for a line arriving from `from`, as the area to fill.
QPainterPath ArrowCapPath(const ArrowEnd& end, QPointF from, QPointF tip, double lineWidth);
// How far the line is pulled back from the tip under the cap (negative: pushed past it).
double ArrowInset(const ArrowEnd& end);

// Draws a line with its caps: the caps always, the line itself only when drawLine is set.
void DrawArrowLine(QPainter& painter, QLineF line, const LineStyle& style, const ArrowEnd& start,
                   const ArrowEnd& end, bool drawLine);

}  // namespace brisquel::designer
