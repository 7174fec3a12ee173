/*
 * Paints a column header by hand and stores one picture index per column, which the list uses as
 * the state of a header check box. paintEvent fills the background, lets the base class call
 * paintSection for the sections, then draws the frame on top. paintSection takes the index from
 * GetItemImage and cuts that picture out of the strip given to SetImageList.
 */
#include "jobmanager/lists/CXHeaderCtrl.h"

#include <QPainter>
#include <algorithm>

namespace brisquel::lists {

CXHeaderCtrl::CXHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

void CXHeaderCtrl::SetImageList(const QPixmap& strip, int pictureWidth) {
    strip_ = strip;
    pictureWidth_ = pictureWidth > 0 ? pictureWidth : 0;
    viewport()->update();
}

int CXHeaderCtrl::GetItemImage(int column) const {
    if (column < 0 || column >= count()) return -1;
    const auto at = static_cast<std::size_t>(column);
    // The vector grows on demand in SetItemImage, so a column past its end has not been set yet
    // and counts as 0, no picture.
    return at < pictures_.size() ? pictures_[at] : 0;
}

bool CXHeaderCtrl::SetItemImage(int column, int picture) {
    if (column < 0 || column >= count()) return false;
    const auto at = static_cast<std::size_t>(column);
    if (pictures_.size() <= at) pictures_.resize(at + 1, 0);
    pictures_[at] = picture;
    // Repainted at once: a header click must show the flipped box before the rows follow.
    viewport()->repaint();
    return true;
}

void CXHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const QPalette& colours = palette();
    painter->save();
    painter->fillRect(rect, colours.color(QPalette::Active, QPalette::Button));
    QRect area = rect.adjusted(kSpacing, 0, -kSpacing, 0);
    const int picture = GetItemImage(logicalIndex);
    if (picture > 0 && !strip_.isNull() && pictureWidth_ > 0 && area.width() > 0) {
        const int width = std::min(pictureWidth_, area.width());
        const int height = strip_.height();
        // Picture 0 is not drawn but keeps its place in the strip: with 16-pixel pictures, index 2
        // starts at x = 32.
        const QRect source(picture * pictureWidth_, 0, width, height);
        painter->drawPixmap(area.left(), area.top() + (area.height() - height) / 2, strip_, source.x(),
                            source.y(), source.width(), source.height());
        // Moves by the full picture width even when the picture was clipped. With 16-pixel
        // pictures, a 20-pixel section has an area 8 wide: 8 pixels are drawn, the left edge
        // passes the right one, and the text is skipped below.
        area.setLeft(area.left() + pictureWidth_ + kSpacing);
    }
    const QString text =
        model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    if (!text.isEmpty() && area.width() > 0) {
        painter->setPen(QColor(0, 0, 255));
        const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, area.width());
        painter->drawText(area, static_cast<int>(Qt::AlignCenter) | Qt::TextSingleLine, shown);
    }
    // Separator after every item but the last.
    if (visualIndex(logicalIndex) < count() - 1) {
        const int right = rect.left() + rect.width();
        painter->setPen(colours.color(QPalette::Active, QPalette::Mid));
        painter->drawLine(right - 1, rect.top() + 2, right - 1, rect.bottom() - 2);
        painter->setPen(colours.color(QPalette::Active, QPalette::Light));
        painter->drawLine(right, rect.top() + 2, right, rect.bottom() - 2);
    }
    painter->restore();
}

void CXHeaderCtrl::paintEvent(QPaintEvent* event) {
    {
        // This painter must end before the base class opens its own on the viewport, hence the
        // inner block.
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().color(QPalette::Active, QPalette::Button));
    }
    QHeaderView::paintEvent(event);
    const int total = length() - offset();
    if (length() < 1) return;
    // The three-dimensional rectangle around all items.
    QPainter painter(viewport());
    // Ends the frame at the last item or at the viewport's edge: a length of 500 scrolled by 100
    // gives 299 in a 300-pixel viewport and 399 in a 600-pixel one.
    const int right = std::min(total, viewport()->width()) - 1;
    const int bottom = viewport()->height() - 1;
    painter.setPen(palette().color(QPalette::Active, QPalette::Light));
    painter.drawLine(0, 0, right, 0);
    painter.drawLine(0, 0, 0, bottom);
    painter.setPen(palette().color(QPalette::Active, QPalette::Mid));
    painter.drawLine(0, bottom, right, bottom);
    painter.drawLine(right, 0, right, bottom);
}

}  // namespace brisquel::lists
