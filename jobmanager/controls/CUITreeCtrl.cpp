// The tree-control base: item records, drawing, label edits, drops and menus.
#include "jobmanager/controls/CUITreeCtrl.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyle>
#include <string>
#include <vector>

#include "jobmanager/controls/CCF_String.h"
#include "jobmanager/controls/CWDClipboardData.h"
#include "jobmanager/controls/CacheFormatObject.h"
#include "jobmanager/controls/DropEffects.h"

namespace brisquel::controls {

CUITreeCtrl::CUITreeCtrl(QWidget* parent, bool dragAndDrop) : CUIDragDropTree(parent, dragAndDrop) {
    // The signal comes before the rows go, so ForgetRecords can still walk the items and their
    // children.
    removing_ = connect(
        TreeModel(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex& parent, int first, int last) { ForgetRecords(parent, first, last); });
    // A reset announces no single rows, so the records of all top-level items and their subtrees
    // are dropped here, while the items still exist.
    resetting_ = connect(TreeModel(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex root;
        if (TreeModel()->rowCount(root) > 0) ForgetRecords(root, 0, TreeModel()->rowCount(root) - 1);
    });
    // Qt sends this signal once the branch is already open, and the hook's answer is not used, so
    // OnExpanding can react to the expansion but not prevent it. The same holds for collapsing
    // below.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        OnExpanding(ItemFromIndex(index));
        QApplication::restoreOverrideCursor();
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        OnCollapsing(ItemFromIndex(index));
        QApplication::restoreOverrideCursor();
    });
    selectionTimer_.setInterval(kSelectionIntervalMs);
    connect(&selectionTimer_, &QTimer::timeout, this, &CUITreeCtrl::OnSelectionTimer);
}

// records_ is destroyed before the base class, so the model's signals must be cut here; otherwise
// ForgetRecords could run on a map that no longer exists.
CUITreeCtrl::~CUITreeCtrl() {
    // The hooks of a derived tree are gone by now; the base deletes the items silently.
    disconnect(removing_);
    disconnect(resetting_);
}

// Puts off InitImageList until the first show or InsertItem, because a virtual call from the
// constructor would not reach a derived tree's override. The flag is set first, so a nested call
// returns at once.
void CUITreeCtrl::EnsureCreated() {
    if (created_) return;
    created_ = true;
    InitImageList();
}

void CUITreeCtrl::showEvent(QShowEvent* event) {
    EnsureCreated();
    CUIDragDropTree::showEvent(event);
}

// ---- items and records

bool CUITreeCtrl::RefreshSelected() {
    QStandardItem* item = GetSelectedItem();
    if (!item) return false;
    NotifyRefresh(item, GetItemData(item));
    return true;
}

void CUITreeCtrl::InitImageList() {
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
    std::vector<QIcon> images;
    // -1 stands for "no such image" and remains when the icon cannot be loaded. With both icons
    // loaded the closed folder gets index 0 and the open one 1; if only the open one loads, it
    // gets 0.
    closedFolderImage_ = -1;
    openFolderImage_ = -1;
    if (const QIcon closed = LoadIcon(GetClosedFolderIcon()); !closed.isNull()) {
        closedFolderImage_ = static_cast<int>(images.size());
        images.push_back(closed);
    }
    if (GetOpenFolderIcon() != 0)
        if (const QIcon open = LoadIcon(GetOpenFolderIcon()); !open.isNull()) {
            openFolderImage_ = static_cast<int>(images.size());
            images.push_back(open);
        }
    setIconSize(QSize(size, size));
    SetImageList(std::move(images));
    setRootIsDecorated(true);
}

QStandardItem* CUITreeCtrl::InsertItem(QStandardItem* parent, const QString& text, std::uintptr_t userData,
                                       TreeInsertAfter after, int image, int selectedImage, int children) {
    // The folder images have to be known before closedFolderImage_ is used as the default below.
    EnsureCreated();
    TreeItemFields fields;
    fields.text = text;
    fields.image = image != 0 ? image : closedFolderImage_;
    // Falls back to the image already resolved above: image 3 with selected image 0 gives 3 for
    // both, and 0 with 0 gives the closed folder for both.
    fields.selectedImage = selectedImage != 0 ? selectedImage : fields.image;
    fields.data = userData;
    fields.children = children != 0;
    return InsertTreeItem(parent, fields, after);
}

// The item is given the address of its record in place of the caller's data, which moves into the
// record; GetTreeItem reverses this. If NewItemRecord returns null, the item keeps the caller's
// value directly.
QStandardItem* CUITreeCtrl::InsertTreeItem(QStandardItem* parent, const TreeItemFields& fields,
                                           TreeInsertAfter after) {
    std::unique_ptr<CUIListCtrlData> record = NewItemRecord(fields.data, parent);
    TreeItemFields wrapped = fields;
    if (record) wrapped.data = reinterpret_cast<std::uintptr_t>(record.get());
    QStandardItem* item = CUIDragDropTree::InsertTreeItem(parent, wrapped, after);
    // The map takes ownership only once the item exists; after a failed insert the record is
    // destroyed on return.
    if (item && record) records_[item] = std::move(record);
    return item;
}

TreeItemFields CUITreeCtrl::GetTreeItem(QStandardItem* item) const {
    TreeItemFields fields = CUIDragDropTree::GetTreeItem(item);
    // Callers must see their own user data and not the record's address; fields read here can then
    // be passed to InsertTreeItem again without wrapping a record in a record.
    if (const CUIListCtrlData* record = GetItemRecord(item)) fields.data = record->UserData();
    return fields;
}

// The model names only the top rows of a removal, so their subtrees are walked here with an
// explicit stack. The last row pushed is handled first: for rows 2 to 3, row 3 and everything
// below it come before row 2, and a parent comes before its children.
void CUITreeCtrl::ForgetRecords(const QModelIndex& parent, int first, int last) {
    std::vector<QStandardItem*> stack;
    for (int row = first; row <= last; ++row)
        if (QStandardItem* item = ItemFromIndex(TreeModel()->index(row, 0, parent))) stack.push_back(item);
    while (!stack.empty()) {
        QStandardItem* item = stack.back();
        stack.pop_back();
        // Children are pushed before the record lookup, so an item without a record does not hide
        // its descendants.
        for (int row = 0; row < item->rowCount(); ++row)
            if (QStandardItem* child = item->child(row)) stack.push_back(child);
        const auto found = records_.find(item);
        if (found == records_.end()) continue;
        // The record leaves the map before the hook runs, so the hook can use the map freely and
        // no longer finds this item in it. The record itself lives until the hook has returned.
        std::unique_ptr<CUIListCtrlData> record = std::move(found->second);
        records_.erase(found);
        if (!record->OwnsUserData()) OnDeleteItemData(record->UserData());
    }
}

void CUITreeCtrl::OnDeleteItemData(std::uintptr_t) {}

std::unique_ptr<CUIListCtrlData> CUITreeCtrl::NewItemRecord(std::uintptr_t userData, QStandardItem*) {
    auto record = std::make_unique<CUIListCtrlData>(1);
    record->SetUserData(userData);
    return record;
}

// Null for an item without a record. The pointer stays good while other items come and go, and
// ends when this item is removed.
CUIListCtrlData* CUITreeCtrl::GetItemRecord(QStandardItem* item) const {
    const auto found = records_.find(item);
    return found == records_.end() ? nullptr : found->second.get();
}

// 0 can mean no item, no record or user data that is itself 0.
std::uintptr_t CUITreeCtrl::GetItemData(QStandardItem* item) const {
    const CUIListCtrlData* record = item ? GetItemRecord(item) : nullptr;
    return record ? record->UserData() : 0;
}

void CUITreeCtrl::SetItemData(QStandardItem* item, std::uintptr_t userData) {
    if (!item) return;
    // With a record, only the record changes; the item's own data role is written just for an item
    // that has none.
    if (CUIListCtrlData* record = GetItemRecord(item))
        record->SetUserData(userData);
    else
        item->setData(static_cast<qulonglong>(userData), CTreeItemModel::kItemDataRole);
}

void CUITreeCtrl::SetItemTextColor(QStandardItem* item, const QColor& colour) {
    if (CUIListCtrlData* record = item ? GetItemRecord(item) : nullptr) {
        record->SetTextColor(colour, -1);
        // The colour lives in the record and not in the model, so no model signal triggers the
        // repaint.
        update(IndexFromItem(item));
    }
}

void CUITreeCtrl::ResetItemTextColor(QStandardItem* item) {
    SetItemTextColor(item, QApplication::palette().color(QPalette::WindowText));
}

// ---- drawing

std::uint32_t CUITreeCtrl::OnItemPrePaint(QStyleOptionViewItem& option, QStandardItem* item) {
    // A selected item keeps the selection colours of the style; the 0 also means that
    // OnItemPostPaint is not called for it.
    if (option.state & QStyle::State_Selected) return 0;
    const CUIListCtrlData* record = GetItemRecord(item);
    if (!record) return 0;
    std::uint32_t result = kNotifyPostPaint;
    if (record->HasFont(-1)) {
        option.font = *record->Font(0);
        // The metrics must follow the font, or the text would be measured with the old one.
        option.fontMetrics = QFontMetrics(option.font);
        // An item with its own font answers 0x10 | 0x02 = 0x12, one without answers 0x10.
        result |= kNewFont;
    }
    option.palette.setColor(QPalette::Text, record->TextColor(0));
    option.backgroundBrush = record->BackgroundColor(0);
    return result;
}

std::uint32_t CUITreeCtrl::OnItemPostPaint(const QStyleOptionViewItem&, QStandardItem*) {
    return 0;
}

void CUITreeCtrl::PrepareItemOption(QStyleOptionViewItem& option, QStandardItem* item) {
    // Kept for FinishItemPaint, which has to follow for the same item before the next one is
    // prepared, since there is a single slot.
    paintResult_ = OnItemPrePaint(option, item);
}

void CUITreeCtrl::FinishItemPaint(const QStyleOptionViewItem& option, QStandardItem* item) {
    if (paintResult_ & kNotifyPostPaint) OnItemPostPaint(option, item);
}

// ---- label edits

bool CUITreeCtrl::OnBeginLabelEdit(QStandardItem*, const QString&) {
    return false;
}

bool CUITreeCtrl::OnEndLabelEdit(QStandardItem*, const QString&) {
    return false;
}

bool CUITreeCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    QStandardItem* item = ItemFromIndex(index);
    // Without an item, or while an editor is already open, the hook is not asked and the base
    // decides.
    if (!item || state() == EditingState) return CUIDragDropTree::edit(index, trigger, event);
    if (OnBeginLabelEdit(item, item->text())) return false;
    labelEditing_ = true;
    const bool editing = CUIDragDropTree::edit(index, trigger, event);
    // The base may still decline after the hook has agreed, so the flag is taken back when no
    // editor opened.
    if (!editing) labelEditing_ = false;
    return editing;
}

void CUITreeCtrl::CommitLabel(QStandardItem* item, const QString& text) {
    // Nothing else here writes the label, so a refused text leaves the item as it was.
    if (OnEndLabelEdit(item, text)) item->setText(text);
}

void CUITreeCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Cleared before the base call, because an end-edit hint can make the base open the editor on
    // the next item; edit() then sets the flag again, and clearing it afterwards would lose that.
    labelEditing_ = false;
    CUIDragDropTree::closeEditor(editor, hint);
}

// ---- hooks

QStandardItem* CUITreeCtrl::HitTestCursor(QPoint* point) {
    const QPoint at = viewport()->mapFromGlobal(CursorPos());
    // The point is filled in even when the answer is null.
    if (point) *point = at;
    QStandardItem* item = HitTest(at);
    // On the item means on its icon or label, not in the indentation before it.
    if (item && !visualRect(IndexFromItem(item)).contains(at)) return nullptr;
    return item;
}

bool CUITreeCtrl::OnExpanding(QStandardItem*) {
    return false;
}

bool CUITreeCtrl::OnCollapsing(QStandardItem*) {
    return true;
}

std::intptr_t CUITreeCtrl::NotifyParent(std::intptr_t wParam, std::intptr_t lParam) {
    if (!parentWidget()) return 0;
    // sendEvent returns only after the parent has handled the event, so lParam may point to an
    // object that lives just for this call. Without a parent the answer is 0.
    ListNotifyEvent notify(UWM_NOTIFY_PARENT, wParam, lParam);
    QCoreApplication::sendEvent(parentWidget(), &notify);
    return notify.answer;
}

void CUITreeCtrl::OnItemActivate(QStandardItem*) {}

// The CRefresh is destroyed when this returns, so a receiver must not keep the pointer. A
// NewRefresh that returns null suppresses the message.
void CUITreeCtrl::NotifyRefresh(QStandardItem* item, std::uintptr_t userData) {
    const std::unique_ptr<CRefresh> refresh = NewRefresh(item, userData);
    if (!refresh) return;
    NotifyParent(kNotifyRefresh, reinterpret_cast<std::intptr_t>(refresh.get()));
}

std::unique_ptr<CRefresh> CUITreeCtrl::NewRefresh(QStandardItem* item, std::uintptr_t userData) {
    return std::make_unique<CRefresh>(userData, item);
}

bool CUITreeCtrl::OnDropItem(CDD_OleDropTargetInfo& info) {
    // Dropped data goes on to the parent; only a drag inside the tree is handled here.
    if (info.data) return false;
    if (info.dropEffect == kDropEffectMove) {
        QStandardItem* dragged = DraggedItem();
        // The original is deleted only after MoveItem has succeeded, so a refused move loses
        // nothing. The drop counts as handled either way.
        if (dragged && info.treeItem && MoveItem(dragged, info.treeItem)) DeleteItem(dragged);
    } else {
        ShowMessage(QStringLiteral("Copy not supported!"));
    }
    return true;
}

bool CUITreeCtrl::CanDrop(CDD_OleDropTargetInfo& info) {
    // A drag inside the tree is accepted with its drop effect left alone; OnDropItem sorts out
    // move and copy.
    if (!info.data) return true;
    std::vector<std::string> offered;
    for (const QString& format : info.data->formats()) offered.push_back(format.toStdString());
    if (!CWDClipboardData::Get().HasKnownFormat(offered)) return false;
    // For data from outside, Shift chooses move and anything else copy; a refused format leaves
    // the effect unchanged.
    info.dropEffect = (info.modifiers & Qt::ShiftModifier) ? kDropEffectMove : kDropEffectCopy;
    return true;
}

bool CUITreeCtrl::OnDragEnterItem(CDD_OleDropTargetInfo&) {
    return false;
}

bool CUITreeCtrl::OnDragLeaveItem(CDD_OleDropTargetInfo&) {
    return false;
}

std::uint32_t CUITreeCtrl::OnBeginDragData(const TreeDragStart& start, QMimeData& data) {
    // A drag without an item carries an empty text.
    const QString text = start.item ? start.item->text() : QString();
    CacheFormatObject(data, CCF_String(text.toStdString()), CWDClipboardData::kText);
    return kDropEffectCopy | kDropEffectMove | kDropEffectLink;
}

void CUITreeCtrl::OnItemHook(QStandardItem*) {}

void CUITreeCtrl::ShowContextMenu(QStandardItem*, QPoint globalPos) {
    const int menuId = GetPopupMenu();
    if (menuId == 0) return;
    // popupOwner_ is a QPointer and turns null when its widget is destroyed, in which case the
    // tree takes over as owner.
    QWidget* owner = GetPopupOwner() ? GetPopupOwner() : this;
    // The menu is deleted as soon as TrackPopup returns, so an override has to block until the
    // menu is closed, as exec does here.
    if (std::unique_ptr<QMenu> menu = LoadPopupMenu(menuId, owner)) TrackPopup(*menu, globalPos);
}

void CUITreeCtrl::OnProperties(QStandardItem*) {}

void CUITreeCtrl::OnRefresh() {}

void CUITreeCtrl::OnBackspace(QStandardItem*) {}

void CUITreeCtrl::OnSelChanged(QStandardItem*, std::uintptr_t) {}

std::unique_ptr<QMenu> CUITreeCtrl::LoadPopupMenu(int, QWidget*) {
    return nullptr;
}

// A null icon makes InitImageList skip the image and leave its index at -1.
QIcon CUITreeCtrl::LoadIcon(int) {
    return {};
}

void CUITreeCtrl::TrackPopup(QMenu& menu, QPoint globalPos) {
    menu.exec(globalPos);
}

void CUITreeCtrl::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, this);
    // Blocks in a nested event loop until the box is closed, so a drop that shows it finishes only
    // then.
    box.exec();
}

}  // namespace brisquel::controls
