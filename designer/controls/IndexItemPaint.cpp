/*
 * Draws the sample pictures of the arrow and line pickers by filling in a black LineStyle and
 * handing the geometry to the line kit, so a sample is stroked by the same code as a real line.
 */
#include "designer/controls/IndexItemPaint.h"

#include <QPainterPath>

#include "designer/controls/IndexPickerRules.h"
#include "designer/document/LineKit.h"

namespace brisquel::designer {
namespace {

// The size of the pictures the arrow items have always had.
constexpr int kArrowImageWidth = 22;
constexpr int kArrowImageHeight = 18;

}  // namespace

void PaintArrowItem(QPainter& painter, const QRect& rect, int value) {
    // Antialiasing is switched on for this item alone; the matching restore gives the caller its
    // painter state back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The fixed picture height sets the middle, not the rectangle's: the line runs 9 below the
    // top, from 2 to 17 right of the left edge.
    const double middle = rect.top() + kArrowImageHeight / 2.0;
    const QLineF line(rect.left() + 2.0, middle, rect.left() + kArrowImageWidth - 5.0, middle);
    LineStyle style;
    style.brush = QBrush(Qt::black);
    style.width = 1.5;
    ArrowEnd none;
    ArrowEnd head;
    head.style = ArrowCapStyle(value);
    head.size = 4.0;
    DrawArrowLine(painter, line, style, none, head, true);
    painter.restore();
}

void PaintDashItem(QPainter& painter, const QRect& rect, int dashStyle) {
    const double middle = rect.top() + rect.height() / 2.0;
    QPainterPath path;
    path.moveTo(rect.left(), middle);
    // QRect::right() is left + width - 1, so the end is computed from the width to span the full
    // rectangle.
    path.lineTo(rect.left() + rect.width(), middle);
    LineStyle style;
    style.brush = QBrush(Qt::black);
    style.width = 3.0;
    style.dashStyle = static_cast<std::uint32_t>(dashStyle);
    style.dashCap = 0;
    StrokePath(painter, path, style);
}

}  // namespace brisquel::designer
