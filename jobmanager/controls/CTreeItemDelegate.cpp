/*
 * Paints and edits tree items with the help of hooks in the tree. For each item, paint fills an
 * option from the model and the image list, lets the tree change it, has the style draw it and
 * then calls the tree's finishing hook. An edited label is handed to the tree, which decides how
 * it is stored.
 */
#include "jobmanager/controls/CTreeItemDelegate.h"

#include <QApplication>
#include <QLineEdit>

#include "jobmanager/controls/CUIDragDropTree.h"

namespace brisquel::controls {

CTreeItemDelegate::CTreeItemDelegate(CUIDragDropTree& tree) : QStyledItemDelegate(&tree), tree_(tree) {}

void CTreeItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    QStandardItem* item = tree_.ItemFromIndex(index);
    if (!item) return;
    const TreeItemFields fields = CTreeItemModel::Fields(*item);
    const bool selected = option->state & QStyle::State_Selected;
    const QIcon icon = tree_.Image(selected ? fields.selectedImage : fields.image);
    // An index of -1 or outside the image list gives a null icon, and the option then keeps what
    // the base class set.
    if (!icon.isNull()) {
        option->icon = icon;
        option->features |= QStyleOptionViewItem::HasDecoration;
    }
}

void CTreeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem prepared = option;
    initStyleOption(&prepared, index);
    QStandardItem* item = tree_.ItemFromIndex(index);
    if (item) tree_.PrepareItemOption(prepared, item);
    // The option is complete: draw it as it stands.
    const QWidget* widget = prepared.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The base paint would fill its own copy of the option again and so could undo what
    // PrepareItemOption changed.
    style->drawControl(QStyle::CE_ItemViewItem, &prepared, painter, widget);
    if (item) tree_.FinishItemPaint(prepared, item);
}

void CTreeItemDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    QStandardItem* item = tree_.ItemFromIndex(index);
    if (line && item) tree_.CommitLabel(item, line->text());
}

}  // namespace brisquel::controls
