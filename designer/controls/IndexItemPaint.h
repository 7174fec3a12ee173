#pragma once

#include <QPainter>
#include <QRect>

namespace brisquel::designer {

// The pictures of the arrow and line pickers, drawn with the label's own line kit.

// A short line ending in the arrow head of picker value 0-5, at the top-left of the rectangle.
void PaintArrowItem(QPainter& painter, const QRect& rect, int value);
// A black line 3 wide with flat dash caps in dash style 0-4, through the rectangle's middle.
void PaintDashItem(QPainter& painter, const QRect& rect, int dashStyle);

}  // namespace brisquel::designer
