// The folder tree: population, icons, attributes, sorting and the merging refresh.
#include "jobmanager/controls/CIEFolderTreeCtrl.h"

#include <QApplication>
#include <algorithm>
#include <map>

#include "jobmanager/controls/CShellContextMenu.h"
#include "jobmanager/controls/PosixShellFolder.h"
#include "jobmanager/controls/ShellIcons.h"
#include "jobmanager/controls/ShellMessages.h"

namespace brisquel::controls {

CIEFolderTreeCtrl::CIEFolderTreeCtrl(QWidget* parent, std::shared_ptr<ShellFolder> desktop)
    : CUITreeCtrl(parent), pidl_(desktop ? std::move(desktop) : PosixShellFolder::Desktop()) {
    setHeaderHidden(true);
}

CIEFolderTreeCtrl::~CIEFolderTreeCtrl() {
    // Done while this class is still whole: virtual calls made from a base destructor would no
    // longer reach OnDeleteItemData here, and records_ would already be gone.
    DeleteAllItems();
}

// An item's data is the address of its record, which is also the record's key in records_. The map
// owns the record, so the pointer returned here is good only until OnDeleteItemData erases that
// key.
ShellItemData* CIEFolderTreeCtrl::GetItemShellData(QStandardItem* item) const {
    return item ? reinterpret_cast<ShellItemData*>(GetItemData(item)) : nullptr;
}

const Pidl* CIEFolderTreeCtrl::GetItemPidl(QStandardItem* item) const {
    const ShellItemData* record = GetItemShellData(item);
    return record ? &record->absolute : nullptr;
}

// A null item means the selected one; without a record or a parsing name the result is an empty
// string.
std::string CIEFolderTreeCtrl::GetItemPath(QStandardItem* item) const {
    const ShellItemData* record = GetItemShellData(item ? item : GetSelectedItem());
    if (!record) return {};
    return pidl_.GetDisplayName(record->absolute, nullptr, NameForm::kForParsing).value_or(std::string());
}

// Pairs a folder with the id to use in it. The two must match: a relative id goes with the
// record's own folder, and a record without a folder is addressed by its absolute id from the
// desktop. The raw pointer doesn't keep the folder alive.
std::pair<const ShellFolder*, PidlView> CIEFolderTreeCtrl::ItemTarget(const ShellItemData& record) const {
    if (record.folder) return {record.folder.get(), record.relative};
    return {pidl_.GetDesktopFolder().get(), record.absolute};
}

Pidl CIEFolderTreeCtrl::SpecialFolderPidl(int special) const {
    const ShellFolder& desktop = *pidl_.GetDesktopFolder();
    switch (special) {
        case kCsidlDesktop:
            return pidl_.GetEmptyPidl();
        case kCsidlDrives: {
            Pidl computer = CShellPidl::MakeItemID(ItemKind::kComputer, "Computer");
            // The made-up id is handed out only if the desktop folder knows it; otherwise the
            // default Pidl reports that there is no such folder.
            return desktop.GetAttributesOf(computer) ? computer : Pidl();
        }
        case kCsidlSendTo:
            return pidl_.PathToPidl(CShellContextMenu::DefaultSendToFolder().string()).value_or(Pidl());
        default:
            // Linux has no Internet folder.
            return {};
    }
}

// Lets the folder decide the order although the model can sort only by a role: the children are
// sorted in a separate list, each gets its place there as its rank, and the model sorts by rank.
// Children C, A, B get ranks 2, 0, 1. Items without a record go last.
void CIEFolderTreeCtrl::SortChildren(QStandardItem* item, const ShellFolder& folder) {
    if (!item || item->rowCount() < 2) return;
    std::vector<QStandardItem*> children;
    for (int row = 0; row < item->rowCount(); ++row) children.push_back(item->child(row));
    std::stable_sort(children.begin(), children.end(), [&](QStandardItem* a, QStandardItem* b) {
        const ShellItemData* ra = GetItemShellData(a);
        const ShellItemData* rb = GetItemShellData(b);
        if (!ra || !rb) return ra != nullptr && rb == nullptr;
        return folder.CompareIDs(0, ra->relative, rb->relative) < 0;
    });
    {
        // The ranks only feed the sort below, which announces the new order itself.
        const QSignalBlocker blocker(TreeModel());
        for (std::size_t rank = 0; rank < children.size(); ++rank)
            children[rank]->setData(static_cast<int>(rank), kRankRole);
    }
    const int role = TreeModel()->sortRole();
    // The sort role belongs to the whole model, so it is borrowed for this one sort and put back.
    TreeModel()->setSortRole(kRankRole);
    item->sortChildren(0);
    TreeModel()->setSortRole(role);
}

// Falls back to the desktop folder when the record's own folder can't be opened, so callers can't
// take a non-null result as proof that it could.
std::shared_ptr<ShellFolder> CIEFolderTreeCtrl::GetItemFolder(QStandardItem* item) const {
    const ShellItemData* record = GetItemShellData(item);
    if (!record) return nullptr;
    std::shared_ptr<ShellFolder> folder = pidl_.GetFolder(record->absolute);
    return folder ? folder : pidl_.GetDesktopFolder();
}

// Only the last id of the parsed path is used, and it is looked up in the parent item's folder, so
// the path has to name a direct child of that item.
QStandardItem* CIEFolderTreeCtrl::AddPathItem(QStandardItem* parent, const std::string& path) {
    const ShellItemData* parentRecord = GetItemShellData(parent);
    if (!parentRecord) return nullptr;
    const auto parsed = pidl_.PathToPidl(path);
    if (!parsed) return nullptr;
    const std::shared_ptr<ShellFolder> folder = GetItemFolder(parent);
    return folder ? AddItem(parent, CShellPidl::CopyLastItemID(*parsed), folder) : nullptr;
}

// Adds one child, or returns null when the folder doesn't know the id or it is neither a folder
// nor has subfolders. New items go in first, so a run of calls ends up reversed; PopulateChildren
// and RefreshItem therefore sort afterwards.
QStandardItem* CIEFolderTreeCtrl::AddItem(QStandardItem* parent, PidlView relative,
                                          const std::shared_ptr<ShellFolder>& folder) {
    const ShellItemData* parentRecord = GetItemShellData(parent);
    if (!folder || !parentRecord) return nullptr;
    const auto attributes = folder->GetAttributesOf(relative);
    if (!attributes || !(*attributes & (kAttrFolder | kAttrHasSubfolder))) return nullptr;
    const std::string text = folder->GetDisplayNameOf(relative, NameForm::kInFolder).value_or(std::string());
    std::unique_ptr<ShellItemData> record =
        pidl_.NewItemData(CShellPidl::ConcatPidls(parentRecord->absolute, relative), relative);
    record->folder = folder;
    int normal = 0;
    int open = 0;
    pidl_.GetIconIndexes(record->absolute, normal, open);
    // The key must be taken before the move empties the pointer. The record is in the map before
    // the item exists, so the item's data is valid from the start, and it is erased again if the
    // insertion fails.
    const auto key = reinterpret_cast<std::uintptr_t>(record.get());
    records_.emplace(key, std::move(record));
    // An icon index below zero is replaced by 0, the first image.
    QStandardItem* item =
        InsertItem(parent, QString::fromStdString(text), key, TreeInsertAfter::First(), std::max(normal, 0),
                   std::max(open, 0), (*attributes & kAttrHasSubfolder) ? 1 : 0);
    if (!item) {
        records_.erase(key);
        return nullptr;
    }
    SetItemAttributes(item, *folder, relative);
    return item;
}

void CIEFolderTreeCtrl::SetItemAttributes(QStandardItem* item, const ShellFolder& folder, PidlView relative) {
    const auto attributes = folder.GetAttributesOf(relative);
    if (!item || !attributes) return;
    if ((*attributes & kAttrCompressed) && settings_.ShowCompColor())
        SetItemTextColor(item, QColor(0, 0, 255));
    else
        ResetItemTextColor(item);
    item->setData(static_cast<bool>(*attributes & kAttrGhosted), kCutRole);
    // Overlay numbers are one-based places in the overlay list that drawRow reads, with 0 for
    // none. An item that is both shared and a link shows only the share emblem, 1.
    const int overlay = (*attributes & kAttrShare) ? 1 : (*attributes & kAttrLink) ? 2 : 0;
    item->setData(overlay, kOverlayRole);
}

// Replaces the whole tree. A special folder other than the desktop takes precedence over the path,
// and the path is used only with kCsidlDesktop. The old items are deleted before the new root is
// known, so a failure returns false and leaves the tree empty. rootPath_ is set only for a path
// that parsed.
bool CIEFolderTreeCtrl::PopulateTree(const std::string& path, int special) {
    if (!imageListSet_) InitImageList();
    // Override cursors stack up, so each one set needs its restore; the code down to the end has
    // no early return for that reason.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DeleteAllItems();
    rootPath_.clear();
    Pidl root;
    if (special != kCsidlDesktop) {
        root = SpecialFolderPidl(special);
    } else if (!path.empty()) {
        if (auto parsed = pidl_.PathToPidl(path)) {
            root = std::move(*parsed);
            rootPath_ = path;
        }
    } else {
        root = pidl_.GetEmptyPidl();
    }
    std::shared_ptr<ShellFolder> folder = root.empty() ? nullptr : pidl_.GetFolder(root);
    bool result = false;
    if (!root.empty() && folder) {
        const std::string name = pidl_.GetDisplayName(root).value_or(std::string());
        int normal = 0;
        int open = 0;
        pidl_.GetIconIndexes(root, normal, open);
        std::unique_ptr<ShellItemData> record = pidl_.NewItemData(root, CShellPidl::CopyLastItemID(root));
        const auto key = reinterpret_cast<std::uintptr_t>(record.get());
        records_.emplace(key, std::move(record));
        QStandardItem* item = InsertItem(nullptr, QString::fromStdString(name), key, TreeInsertAfter::Last(),
                                         std::max(normal, 0), std::max(open, 0), 0);
        if (item) {
            PopulateChildren(item, folder);
            expand(IndexFromItem(item));
            // Posted rather than sent, so the root is selected in event() only after this call has
            // returned to the event loop.
            QCoreApplication::postEvent(this, new QEvent(EventType(UWM_TREE_POPULATED)));
            result = true;
        } else {
            records_.erase(key);
        }
    }
    SyncImageList();
    QApplication::restoreOverrideCursor();
    return result;
}

// Lists a folder's children for the first time; it adds without looking for existing ones, so an
// item that was listed before goes through RefreshItem instead. When the listing fails,
// kPopulatedRole stays unset and the next expansion tries again.
bool CIEFolderTreeCtrl::PopulateChildren(QStandardItem* item, const std::shared_ptr<ShellFolder>& folder) {
    if (!item || !folder) return false;
    std::uint32_t flags = kEnumFolders;
    if (settings_.ShowAllObjects()) flags |= kEnumIncludeHidden;
    const auto items = folder->EnumObjects(flags);
    if (!items) return false;
    for (const Pidl& relative : *items) AddItem(item, relative, folder);
    SortChildren(item, *folder);
    item->setData(true, kPopulatedRole);
    // The folder may have claimed subfolders that the listing didn't yield, for instance hidden
    // ones; the expand button is then taken away.
    if (item->rowCount() == 0) item->setData(false, CTreeItemModel::kChildrenRole);
    SyncImageList();
    OnChildrenListed(item);
    return true;
}

void CIEFolderTreeCtrl::UpdateChildrenFlag(QStandardItem* item) {
    const ShellItemData* record = GetItemShellData(item);
    if (!record || item->data(kPopulatedRole).toBool()) return;
    // A folder that was never listed shows its button by what the namespace says now.
    const auto [folder, pidl] = ItemTarget(*record);
    const auto attributes = folder->GetAttributesOf(pidl);
    if (attributes)
        item->setData(static_cast<bool>(*attributes & kAttrHasSubfolder), CTreeItemModel::kChildrenRole);
}

// Merges the present listing into an expanded item, depth first, so that surviving children keep
// their items and whatever is open below them. With A and B in the tree and B and C listed, B is
// struck from the map, A is left over and deleted, and C is added. A collapsed item only has its
// expand button updated.
void CIEFolderTreeCtrl::RefreshItem(QStandardItem* item) {
    if (!item) return;
    if (!isExpanded(IndexFromItem(item))) {
        UpdateChildrenFlag(item);
        return;
    }
    const std::shared_ptr<ShellFolder> folder = GetItemFolder(item);
    if (!folder) return;
    // Ids are matched by the folder's own comparison, so two ids it ranks as equal count as the
    // same child even if their contents differ.
    const auto less = [&folder](const Pidl& a, const Pidl& b) { return folder->CompareIDs(0, a, b) < 0; };
    std::map<Pidl, QStandardItem*, decltype(less)> children(less);
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem* child = item->child(row);
        RefreshItem(child);
        if (const ShellItemData* record = GetItemShellData(child)) children.emplace(record->relative, child);
    }
    std::uint32_t flags = kEnumFolders;
    if (settings_.ShowAllObjects()) flags |= kEnumIncludeHidden;
    const auto items = folder->EnumObjects(flags);
    // A failed listing must not pass for an empty one, or all children would be deleted below.
    if (!items) return;
    std::vector<Pidl> added;
    for (const Pidl& relative : *items) {
        if (const auto found = children.find(relative); found != children.end())
            children.erase(found);
        else
            added.push_back(relative);
    }
    for (const auto& [relative, child] : children) DeleteItem(child);
    for (const Pidl& relative : added) AddItem(item, relative, folder);
    SortChildren(item, *folder);
    item->setData(item->rowCount() > 0, CTreeItemModel::kChildrenRole);
    item->setData(true, kPopulatedRole);
    SyncImageList();
    OnChildrenListed(item);
}

// Returns 1 if the message was shown, and 0 for no item, the root or an item that has children.
int CIEFolderTreeCtrl::ShowLeafMessage(QStandardItem* item) {
    if (!item || item == GetRootItem() || TreeModel()->hasChildren(IndexFromItem(item))) return 0;
    ShowMessage(item->text());
    return 1;
}

void CIEFolderTreeCtrl::Refresh() {
    QStandardItem* root = GetRootItem();
    if (!root) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Holds back repainting while items are removed, added and sorted.
    setUpdatesEnabled(false);
    RefreshItem(root);
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

void CIEFolderTreeCtrl::InitImageList() {
    CUITreeCtrl::InitImageList();
    settings_.GetSettings();
    imageListSet_ = true;
    // Resetting the count makes SyncImageList hand over the icons even if their number is the same
    // as before.
    imageCount_ = 0;
    SyncImageList();
}

// Hands the shared icons to the tree only when their number has changed, so it is cheap to call
// after each listing. A replaced icon in a list of equal length goes unnoticed.
void CIEFolderTreeCtrl::SyncImageList() {
    const auto& icons = ShellIcons::Get().Icons();
    if (icons.size() == imageCount_) return;
    imageCount_ = icons.size();
    SetImageList(icons);
}

void CIEFolderTreeCtrl::OnDeleteItemData(std::uintptr_t userData) {
    // Erasing the entry frees the record, so pointers from GetItemShellData and GetItemPidl for
    // this item end here.
    records_.erase(userData);
}

bool CIEFolderTreeCtrl::OnExpanding(QStandardItem* item) {
    // The root needs no listing here, because PopulateTree fills it before expanding it.
    if (!item || item == GetRootItem()) return true;
    if (!item->data(kPopulatedRole).toBool()) {
        if (!PopulateChildren(item, GetItemFolder(item))) UpdateChildrenFlag(item);
    } else {
        // Collapsed folders are not merged while collapsed; they catch up when opened.
        RefreshItem(item);
    }
    return true;
}

void CIEFolderTreeCtrl::OnRefresh() {
    Refresh();
}

std::uint32_t CIEFolderTreeCtrl::OnItemPrePaint(QStyleOptionViewItem& option, QStandardItem* item) {
    const std::uint32_t result = CUITreeCtrl::OnItemPrePaint(option, item);
    // Comes after the base call so that the disabled colour replaces any text colour set there,
    // and a cut item looks grey.
    if (item && item->data(kCutRole).toBool())
        option.palette.setColor(QPalette::Text, option.palette.color(QPalette::Disabled, QPalette::Text));
    return result;
}

void CIEFolderTreeCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    CUITreeCtrl::drawRow(painter, option, index);
    const int overlay = index.data(kOverlayRole).toInt();
    const auto& overlays = ShellIcons::Get().Overlays();
    if (overlay < 1 || overlay > static_cast<int>(overlays.size())) return;
    const QIcon& emblem = overlays[static_cast<std::size_t>(overlay - 1)];
    if (emblem.isNull()) return;
    // The option's rectangle spans the full row, indentation included, so the item's own rectangle
    // is put in. The style reserves room for an icon only when the decoration feature and size are
    // set.
    QStyleOptionViewItem item = option;
    item.rect = visualRect(index);
    item.features |= QStyleOptionViewItem::HasDecoration;
    item.decorationSize = iconSize();
    const QRect icon = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &item, this);
    // The emblem takes the lower left quarter of the icon, as the system's overlays do.
    emblem.paint(painter, QRect(icon.left(), icon.center().y(), icon.width() / 2, icon.height() / 2));
}

bool CIEFolderTreeCtrl::event(QEvent* event) {
    if (event->type() == EventType(UWM_TREE_POPULATED)) {
        if (QStandardItem* root = GetRootItem()) {
            // Selecting a root that is already selected would change nothing, so listeners are
            // notified directly in that case.
            if (GetSelectedItem() == root)
                NotifyRefresh(root, GetItemData(root));
            else
                SelectItem(root);
        }
        return true;
    }
    return CUITreeCtrl::event(event);
}

}  // namespace brisquel::controls
