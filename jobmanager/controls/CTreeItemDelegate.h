#pragma once

#include <QStyledItemDelegate>

namespace brisquel::controls {

class CUIDragDropTree;

// Draws a tree's items with their image (the selected image while selected) and whatever
// the tree sets before each item (colours and font of the item's record), and commits an
// edited label through the tree.
class CTreeItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CTreeItemDelegate(CUIDragDropTree& tree);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    CUIDragDropTree& tree_;
};

}  // namespace brisquel::controls
