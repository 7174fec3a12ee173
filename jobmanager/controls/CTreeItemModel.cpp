/*
 * Keeps the fields of tree items in item roles and changes the tree's structure. SetFields and
 * Fields write and read the same roles and must stay in step. Insert fills a new item before it
 * joins its parent, and RemoveAll takes the tree apart through Remove, one top-level item at a
 * time.
 */
#include "jobmanager/controls/CTreeItemModel.h"

#include <QCollator>
#include <vector>

namespace brisquel::controls {

bool CTreeItemModel::hasChildren(const QModelIndex& parent) const {
    // Real rows decide first, so the flag matters only for an item that has none yet. The null
    // test below covers an index without an item, such as the root's.
    if (QStandardItemModel::hasChildren(parent)) return true;
    const QStandardItem* item = itemFromIndex(parent);
    return item && item->data(kChildrenRole).toBool();
}

TreeItemFields CTreeItemModel::Fields(const QStandardItem& item) {
    TreeItemFields fields;
    fields.text = item.text();
    // A role that was never set must read as -1, because toInt would turn it into 0, which is a
    // valid image index.
    fields.image = item.data(kImageRole).isValid() ? item.data(kImageRole).toInt() : -1;
    fields.selectedImage =
        item.data(kSelectedImageRole).isValid() ? item.data(kSelectedImageRole).toInt() : -1;
    fields.data = static_cast<std::uintptr_t>(item.data(kItemDataRole).toULongLong());
    fields.children = item.data(kChildrenRole).toBool();
    return fields;
}

void CTreeItemModel::SetFields(QStandardItem& item, const TreeItemFields& fields) {
    item.setText(fields.text);
    item.setData(fields.image, kImageRole);
    item.setData(fields.selectedImage, kSelectedImageRole);
    item.setData(static_cast<qulonglong>(fields.data), kItemDataRole);
    item.setData(fields.children, kChildrenRole);
}

QStandardItem* CTreeItemModel::Insert(QStandardItem* parent, const TreeItemFields& fields,
                                      TreeInsertAfter after) {
    if (!parent) parent = invisibleRootItem();
    auto item = std::make_unique<QStandardItem>();
    SetFields(*item, fields);
    item->setEditable(true);
    int row = parent->rowCount();
    switch (after.GetKind()) {
        case TreeInsertAfter::kFirst:
            row = 0;
            break;
        case TreeInsertAfter::kLast:
            break;
        case TreeInsertAfter::kSort: {
            // In the user's collation without regard to case, after equal texts.
            QCollator collator;
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            row = 0;
            // The scan stops at the first greater text, so it relies on siblings that are already
            // sorted. Among "a", "C" and "d", a new "c" passes "a" and the equal "C" and lands in
            // row 2.
            while (row < parent->rowCount() && collator.compare(parent->child(row)->text(), fields.text) <= 0)
                ++row;
            break;
        }
        case TreeInsertAfter::kItem:
            // parent() is null for a top-level item, so the invisible root is compared as null.
            // The model test then keeps out top-level items of other models. If either test fails,
            // the row stays at the end.
            if (after.Item()->parent() == (parent == invisibleRootItem() ? nullptr : parent) &&
                after.Item()->model() == this)
                row = after.Item()->row() + 1;
            break;
    }
    QStandardItem* raw = item.release();  // the parent owns it from here
    parent->insertRow(row, raw);
    return raw;
}

void CTreeItemModel::Remove(QStandardItem* item) {
    if (!item || item->model() != this) return;
    // Pre-order list; removing it back to front takes every item when it has no children
    // left, so no item destructor walks a subtree.
    std::vector<QStandardItem*> order{item};
    // The list grows while it is read, hence indexes instead of iterators. Every item lands behind
    // its parent, which is what lets the reverse pass meet children first.
    for (std::size_t i = 0; i < order.size(); ++i)
        for (int row = 0; row < order[i]->rowCount(); ++row)
            if (QStandardItem* child = order[i]->child(row)) order.push_back(child);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        QStandardItem* node = *it;
        // A top-level item reports no parent, yet its row belongs to the invisible root.
        QStandardItem* parent = node->parent() ? node->parent() : invisibleRootItem();
        parent->removeRow(node->row());
    }
}

void CTreeItemModel::RemoveAll() {
    QStandardItem* root = invisibleRootItem();
    while (root->rowCount() > 0) Remove(root->child(root->rowCount() - 1));
}

}  // namespace brisquel::controls
