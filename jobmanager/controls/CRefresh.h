#pragma once

#include <cstdint>

class QStandardItem;

namespace brisquel::controls {

// A tree's request to its parent to refresh one item: the item's user data and the item.
// Derived trees make their own kind (CUITreeCtrl::NewRefresh).
class CRefresh {
public:
    CRefresh(std::uintptr_t userData, QStandardItem* item) : userData_(userData), item_(item) {}
    virtual ~CRefresh() = default;

    std::uintptr_t UserData() const { return userData_; }
    QStandardItem* Item() const { return item_; }

private:
    std::uintptr_t userData_;
    QStandardItem* item_;
};

}  // namespace brisquel::controls
