#pragma once

#include <QStyledItemDelegate>
#include <vector>

namespace brisquel::controls {

// Draws the rows of the owner-drawn list: the highlight (filled with the focus, framed
// without it), the row's own colours otherwise, the icon blended for a cut or highlighted
// row with its overlay and state image, the first cell shortened with a margin of 4 and the
// others with 12 (a shortened text is left-aligned whatever its column's alignment), the
// note under the row, and each cell's drawing object when it has one.
class CListItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CListItemDelegate(QObject* parent = nullptr);

    void SetStateImages(std::vector<QIcon> images) { stateImages_ = std::move(images); }
    void SetOverlayImages(std::vector<QIcon> images) { overlayImages_ = std::move(images); }
    void SetColumnAlignment(std::vector<Qt::Alignment> alignment) { alignment_ = std::move(alignment); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::vector<QIcon> stateImages_;
    std::vector<QIcon> overlayImages_;
    std::vector<Qt::Alignment> alignment_;
};

}  // namespace brisquel::controls
