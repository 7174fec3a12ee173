/*
 * Builds outline items from a drag-image block and renders them to a pixmap. FromBlock converts
 * the rows, Draw paints them moved by an offset, and MakePixmap measures the items and has Draw
 * shift the top left of their bounds to 0, 0. Measuring and drawing must agree on view types and
 * line length, or label lines would be cut off.
 */
#include "jobmanager/controls/CDragDropImage.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace brisquel::controls {
namespace {

// The source's right and bottom lie just outside the area, while QRect's corners lie inside: left
// 10 and right 26 give a width of 16.
QRect ToRect(const DragImageRect& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

}  // namespace

std::optional<CDragDropImage> CDragDropImage::FromBlock(const DragImageBlock& block, QPoint* origin) {
    if (block.viewType > 3) return std::nullopt;
    CDragDropImage image(static_cast<int>(block.rows.size()), static_cast<int>(block.viewType));
    for (const DragImageRow& row : block.rows) image.AddItem(ToRect(row.label), ToRect(row.icon));
    if (origin)
        *origin =
            block.rows.empty() ? QPoint() : QPoint(block.rows.front().startX, block.rows.front().startY);
    return image;
}

void CDragDropImage::AddItem(const QRect& label, const QRect& icon) {
    items_.push_front({label, icon});
}

void CDragDropImage::Draw(QPainter& painter, int x, int y, int originX, int originY) const {
    const QPoint offset(x - originX, y - originY);
    const bool labelLine = viewType_ != 0 && viewType_ != 2;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const QColor ink = QApplication::palette().color(QPalette::ButtonText);
    QPen solid(ink, 1);
    QPen dotted(ink, 1, Qt::DotLine);
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        const QRect icon = it->icon.translated(offset);
        painter.setPen(solid);
        // drawRect with a one-pixel pen covers one pixel more each way, so shrinking the rectangle
        // keeps the frame inside the icon.
        painter.drawRect(icon.adjusted(0, 0, -1, -1));
        if (labelLine) {
            painter.setPen(dotted);
            const int middle = icon.top() + icon.height() / 2;
            painter.drawLine(icon.right() + 1, middle, icon.right() + 1 + it->label.width(), middle);
        }
    }
    painter.restore();
}

QPixmap CDragDropImage::MakePixmap(QPoint origin, QPoint* hotSpot) const {
    QRect bounds;
    for (const CDragDropItem& item : items_) {
        bounds |= item.icon;
        if (viewType_ != 0 && viewType_ != 2)
            bounds |=
                QRect(item.icon.right() + 1, item.icon.top(), item.label.width() + 1, item.icon.height());
    }
    if (bounds.isEmpty()) return {};
    QPixmap pixmap(bounds.size());
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        Draw(painter, 0, 0, bounds.left(), bounds.top());
    }
    // A drag origin of 30, 12 over bounds starting at 10, 4 gives the hot spot 20, 8.
    if (hotSpot) *hotSpot = origin - bounds.topLeft();
    return pixmap;
}

}  // namespace brisquel::controls
