/*
 * Draws the header's sections by hand and sizes them to match. The margin, derived from the font,
 * drives both: the sizing adds the same room that the painting takes away for the caption and the
 * sort mark. The sort column and direction are shared state, set by SetSortImage and read on the
 * next paint or size request. SortMarkLines does the geometry alone, with y counted from the
 * section's top.
 */
#include "jobmanager/controls/CODHeaderCtrl.h"

#include <QPainter>
#include <QStyleOptionHeader>
#include <algorithm>

namespace brisquel::controls {

// With r = 100, b = 20 and m = 6 the ascending highlight runs from the tip (88,5) to (91,14) and
// (83,14), and the shadow from (84,13) to (88,4). The halves are exact because Margin gives an
// even number.
SortMark SortMarkLines(int r, int b, int m, bool ascending) {
    SortMark mark;
    if (ascending) {
        mark.highlight = {QPoint(r - 2 * m, m - 1), QPoint(r - 3 * m / 2, b - m),
                          QPoint(r - 5 * m / 2 - 2, b - m)};
        mark.highlightPoints = 3;
        mark.shadow = {QPoint(r - 5 * m / 2 - 1, b - m - 1), QPoint(r - 2 * m, m - 2), QPoint()};
        mark.shadowPoints = 2;
    } else {
        // Unused third points are only fillers; the point counts keep them from being drawn.
        mark.highlight = {QPoint(r - 3 * m / 2, m - 1), QPoint(r - 2 * m - 1, b - m + 1), QPoint()};
        mark.highlightPoints = 2;
        mark.shadow = {QPoint(r - 2 * m - 1, b - m), QPoint(r - 5 * m / 2 - 1, m - 1),
                       QPoint(r - 3 * m / 2, m - 1)};
        mark.shadowPoints = 3;
    }
    return mark;
}

CODHeaderCtrl::CODHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
}

int CODHeaderCtrl::SetSortImage(int column, bool ascending) {
    const int previous = sortColumn_;
    sortColumn_ = column;
    ascending_ = ascending;
    // Repaints the whole header, as both the old and the new sort column change their look.
    viewport()->update();
    return previous;
}

namespace {

// The caption's margin on each side: twice a space's width.
int Margin(const QFontMetrics& metrics) {
    return 2 * metrics.horizontalAdvance(QLatin1Char(' '));
}

}  // namespace

QSize CODHeaderCtrl::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    const QFontMetrics metrics = fontMetrics();
    const QString text =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    const int m = Margin(metrics);
    // One more pixel: the section's right edge holds its dividing line.
    int width = metrics.horizontalAdvance(text) + 2 * m + 1;
    // A 40-pixel caption with m = 8 needs 40 + 16 + 1 = 57 pixels, and 24 more as the sort column,
    // 81 in all.
    if (logicalIndex == sortColumn_) width += 3 * m;
    size.setWidth(std::max(size.width(), width));
    return size;
}

void CODHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->setClipRect(rect);
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    const int m = Margin(painter->fontMetrics());
    const QString text =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    const QVariant alignment =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole) : QVariant();
    Qt::Alignment flags = Qt::AlignVCenter | Qt::AlignLeft;
    // Only the horizontal part of the model's alignment is taken; captions stay vertically
    // centred.
    if (alignment.isValid())
        flags = Qt::AlignVCenter | (Qt::Alignment(alignment.toInt()) & Qt::AlignHorizontal_Mask);

    QRect textRect = rect;
    const bool isSort = logicalIndex == sortColumn_;
    if (isSort) textRect.setRight(textRect.right() - 3 * m);
    textRect.adjust(m, 0, -m, 0);
    // A section narrower than its margins has no room for text and skips it.
    if (textRect.width() > 0) {
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(textRect, static_cast<int>(flags),
                          painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    }
    if (isSort) {
        // The x values are already in the painter's coordinates, but the y values start at 0, so
        // only the vertical offset is translated.
        const SortMark mark = SortMarkLines(rect.right(), rect.bottom() - rect.top(), m, ascending_);
        painter->translate(0, rect.top());
        painter->setPen(QPen(palette().color(QPalette::Light), 1));
        painter->drawPolyline(mark.highlight.data(), mark.highlightPoints);
        painter->setPen(QPen(palette().color(QPalette::Dark), 1));
        // The shadow goes last because the descending lines share their upper right point, which
        // it should cover.
        painter->drawPolyline(mark.shadow.data(), mark.shadowPoints);
    }
    painter->restore();
}

}  // namespace brisquel::controls
