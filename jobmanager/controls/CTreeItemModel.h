#pragma once

#include <QStandardItemModel>
#include <cstdint>

namespace brisquel::controls {

// Where a tree item is inserted among its siblings: first, last, in text order, or after a
// given sibling (last when that item is not a child of the parent).
class TreeInsertAfter {
public:
    enum Kind { kFirst, kLast, kSort, kItem };
    TreeInsertAfter(QStandardItem* item) : kind_(item ? kItem : kLast), item_(item) {}  // NOLINT
    static TreeInsertAfter First() { return TreeInsertAfter(kFirst); }
    static TreeInsertAfter Last() { return TreeInsertAfter(kLast); }
    static TreeInsertAfter Sort() { return TreeInsertAfter(kSort); }
    Kind GetKind() const { return kind_; }
    QStandardItem* Item() const { return item_; }

private:
    explicit TreeInsertAfter(Kind kind) : kind_(kind), item_(nullptr) {}
    Kind kind_;
    QStandardItem* item_;
};

// The fields of a tree item: text, image and selected image (indexes into the tree's image
// list, -1 none), item data, and whether the item shows an expand button before it has
// children (the caller fills it on expansion).
struct TreeItemFields {
    QString text;
    int image = -1;
    int selectedImage = -1;
    std::uintptr_t data = 0;
    bool children = false;
};

// The items of a tree. Each item keeps its fields in roles of its own; an item with the
// children flag counts as having children.
class CTreeItemModel : public QStandardItemModel {
    Q_OBJECT
public:
    enum Role : int {
        kImageRole = Qt::UserRole + 1,
        kSelectedImageRole,
        kItemDataRole,
        kChildrenRole,
    };

    using QStandardItemModel::QStandardItemModel;

    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

    static TreeItemFields Fields(const QStandardItem& item);
    static void SetFields(QStandardItem& item, const TreeItemFields& fields);
    // Inserts a new item under `parent` (the invisible root for none) at the place `after`
    // names; returns it.
    QStandardItem* Insert(QStandardItem* parent, const TreeItemFields& fields, TreeInsertAfter after);
    // Removes an item with everything below it, deepest items first, so that a subtree of
    // any depth goes without deep recursion.
    void Remove(QStandardItem* item);
    void RemoveAll();
};

}  // namespace brisquel::controls
