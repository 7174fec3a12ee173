/*
 * Draws a grid of hatch samples and turns mouse movement over it into a selection. LayOut fixes
 * the grid from count and boxSize, and CellRect and CellAt map between cell numbers and pixels for
 * painting and hit testing. A move updates highlighted_ and selection together, and a left release
 * reports the stored selection.
 */
#include "designer/controls/CHatchWellWnd.h"

#include <qdrawutil.h>
#include <QMouseEvent>
#include <QPainter>

#include "designer/controls/PickerMessages.h"
#include "designer/controls/SwatchPaint.h"

namespace brisquel::designer {

CHatchWellWnd::CHatchWellWnd(QWidget* parent) : QPushButton(parent), margin(kEdge) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void CHatchWellWnd::LayOut() {
    columns = 9;
    // Rounds up so that a partly filled last row counts: 53 cells give (53 + 8) / 9 = 6 rows, the
    // last holding 8 cells.
    rows = (count + columns - 1) / columns;
    resize(columns * boxSize + 2 * margin, rows * boxSize + 2 * margin);
}

QRect CHatchWellWnd::CellRect(int cell) const {
    return QRect((cell % columns) * boxSize + margin, (cell / columns) * boxSize + margin, boxSize, boxSize);
}

int CHatchWellWnd::CellAt(QPoint client) const {
    // Divisions round toward zero, as the well has always done: the top and left margins
    // still belong to the first row and column.
    const int row = (client.y() - margin) / boxSize;
    const int column = (client.x() - margin) / boxSize;
    if (row < 0 || row >= rows || column < 0 || column >= columns) return -1;
    // The last row can be short: with 53 cells, row 5 and column 8 give 53, which is past the end
    // and returns -1.
    const int cell = row * columns + column;
    return cell < count ? cell : -1;
}

void CHatchWellWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Button);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(rect().adjusted(1, 1, -1, -1), face);
    for (int cell = 0; cell < count; ++cell) {
        const QRect r = CellRect(cell);
        painter.fillRect(r, face);
        if (cell == highlighted_) qDrawShadePanel(&painter, r, palette(), false, 1);
        FillHatch(painter, r.adjusted(margin + 1, margin + 1, -(margin + 1), -(margin + 1)), cell, foreground,
                  background);
    }
}

void CHatchWellWnd::mouseMoveEvent(QMouseEvent* event) {
    QPushButton::mouseMoveEvent(event);
    const int cell = CellAt(event->position().toPoint());
    if (cell < 0 || cell == highlighted_) return;
    const int old = highlighted_;
    highlighted_ = cell;
    if (old >= 0) update(CellRect(old));
    update(CellRect(cell));
    selection = cell;
    emit notify(UWM_HATCH_HIGHLIGHT, selection);
}

void CHatchWellWnd::mouseReleaseEvent(QMouseEvent* event) {
    QPushButton::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // The hit test only decides whether the click counts; the value sent is the stored selection.
    if (CellAt(event->position().toPoint()) < 0) return;
    emit notify(UWM_HATCH_CHOSEN, selection);
}

}  // namespace brisquel::designer
