// The "Explorer" folder tree: selection, notification, renaming, drags, drops and watching.
#include "jobmanager/controls/CIEShellTreeCtrl.h"

#include <QApplication>
#include <set>
#include <vector>

#include "jobmanager/controls/CCF_HDROP.h"
#include "jobmanager/controls/CCF_ShellIDList.h"
#include "jobmanager/controls/CCF_String.h"
#include "jobmanager/controls/CCoolMenuManager.h"
#include "jobmanager/controls/CShellContextMenu.h"
#include "jobmanager/controls/CWDClipboardData.h"
#include "jobmanager/controls/CacheFormatObject.h"
#include "jobmanager/controls/ShellPropertiesDialog.h"
#include "platform/ui/Prompter.h"

namespace brisquel::controls {

// Members are built in declaration order, and fileOps_ is declared before dragDrop_, so it already
// exists when dragDrop_ receives it. Keep that order if the members are rearranged.
CIEShellTreeCtrl::CIEShellTreeCtrl(QWidget* parent, std::shared_ptr<ShellFolder> desktop)
    : CIEFolderTreeCtrl(parent, std::move(desktop)), dragDrop_(ShellPidl().GetDesktopFolder(), fileOps_) {
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    changeTimer_.setSingleShot(true);
    changeTimer_.setInterval(kChangeDelayMs);
    connect(&changeTimer_, &QTimer::timeout, this, [this] {
        QEvent changed(EventType(UWM_TREE_CHANGED));
        QCoreApplication::sendEvent(this, &changed);
    });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        // A change seen while the tree itself was busy only re-arms the notification.
        if (!notify_) {
            notify_ = true;
            return;
        }
        // Starting a running timer restarts it, so a burst of changes ends in one UWM_TREE_CHANGED
        // after a quiet period. With the 200 ms delay, changes at 0, 100 and 250 ms give one event
        // at about 450 ms.
        changeTimer_.start();
    });
}

CIEShellTreeCtrl::~CIEShellTreeCtrl() {
    // With watching off, UpdateWatches skips the walk over the tree and just removes the watched
    // paths, so no items are touched during destruction.
    StopWatching();
}

// The pointer is not owned and is also handed to fileOps_, so the prompter must stay alive while
// either may still show a message.
void CIEShellTreeCtrl::SetPrompter(ui::Prompter* prompter) {
    prompter_ = prompter;
    fileOps_.SetPrompter(prompter);
}

void CIEShellTreeCtrl::SetMenuFolders(std::vector<std::filesystem::path> applicationDirs,
                                      std::filesystem::path sendTo) {
    applicationDirs_ = std::move(applicationDirs);
    sendTo_ = std::move(sendTo);
    // The flag, not the contents, decides whether the context menu gets these folders, so an empty
    // list given here still replaces the handler's own choice.
    menuFoldersSet_ = true;
}

// ---- selection

void CIEShellTreeCtrl::SelectParentItem(QStandardItem* item) {
    // Without an item the current selection is used. A top-level item has no parent, so the
    // selection then stays as it is.
    QStandardItem* from = item ? item : GetSelectedItem();
    if (from && from->parent()) SelectItem(from->parent());
}

// Searches below parent, without testing parent itself, and sees only items already in the tree:
// nothing is listed or expanded here. A caller that may be looking for the starting item has to
// compare it separately, as ExpandPidl and SelectPidl do for the root.
QStandardItem* CIEShellTreeCtrl::FindItemByPidl(QStandardItem* parent, PidlView absolute) const {
    if (!parent) return nullptr;
    const CShellPidl& pidl = const_cast<CIEShellTreeCtrl*>(this)->ShellPidl();
    const std::size_t depth = CShellPidl::GetItemCount(absolute);
    std::vector<QStandardItem*> stack{parent};
    while (!stack.empty()) {
        QStandardItem* at = stack.back();
        stack.pop_back();
        // Children in order: pushed in reverse so the first is looked at first.
        for (int row = at->rowCount() - 1; row >= 0; --row) {
            QStandardItem* child = at->child(row);
            const ShellItemData* record = GetItemShellData(child);
            if (!record) continue;
            const std::size_t childDepth = CShellPidl::GetItemCount(record->absolute);
            // Only a child whose list is a shorter prefix of the wanted one can have the target
            // below it; other branches are skipped. For a wanted list of four identifiers, a child
            // with two is descended into if they equal the first two, while a child with four is
            // just compared in the next loop.
            if (childDepth < depth &&
                pidl.IsSamePidl(nullptr, CShellPidl::CopyFirstItems(absolute, childDepth), record->absolute))
                stack.push_back(child);
        }
        for (int row = 0; row < at->rowCount(); ++row) {
            const ShellItemData* record = GetItemShellData(at->child(row));
            if (record && pidl.IsSamePidl(nullptr, record->absolute, absolute)) return at->child(row);
        }
    }
    return nullptr;
}

// The search includes first itself and runs down to the last row without wrapping round to the
// rows above. The text must match exactly, including case.
QStandardItem* CIEShellTreeCtrl::FindSiblingByText(QStandardItem* first, const QString& text) const {
    if (!first) return nullptr;
    const QModelIndex start = IndexFromItem(first);
    for (int row = start.row(); row < TreeModel()->rowCount(start.parent()); ++row) {
        QStandardItem* item = ItemFromIndex(TreeModel()->index(row, 0, start.parent()));
        if (item && item->text() == text) return item;
    }
    return nullptr;
}

QStandardItem* CIEShellTreeCtrl::ExpandPidl(PidlView absolute) {
    QStandardItem* root = GetRootItem();
    const ShellItemData* rootRecord = GetItemShellData(root);
    if (!rootRecord) return nullptr;
    QStandardItem* item = ShellPidl().IsSamePidl(nullptr, rootRecord->absolute, absolute)
                              ? root
                              : FindItemByPidl(root, absolute);
    // Expanding runs OnExpanding, which is what makes the next level available to a later search;
    // SelectPath depends on this when it goes down one level at a time.
    if (item) expand(IndexFromItem(item));
    return item;
}

// Opens just the first level of the list, and only when that level is the computer item. Any other
// list returns null and leaves the tree unchanged.
QStandardItem* CIEShellTreeCtrl::ExpandDrivesFor(PidlView absolute) {
    const Pidl first = CShellPidl::CopyItemID(absolute, 0);
    if (CShellPidl::ItemKindOf(first) != ItemKind::kComputer) return nullptr;
    return ExpandPidl(first);
}

// A null list stands for the root. With notify false this is a pure lookup that leaves the
// selection alone; with it true, an item that is already selected is not selected again.
QStandardItem* CIEShellTreeCtrl::SelectPidl(const Pidl* absolute, bool notify) {
    QStandardItem* root = GetRootItem();
    QStandardItem* item = root;
    if (absolute) {
        const ShellItemData* rootRecord = GetItemShellData(root);
        item = rootRecord && ShellPidl().IsSamePidl(nullptr, rootRecord->absolute, *absolute)
                   ? root
                   : FindItemByPidl(root, *absolute);
    }
    if (notify && item != GetSelectedItem()) SelectItem(item);
    return item;
}

std::intptr_t CIEShellTreeCtrl::SelectPath(const std::string& path) {
    const auto parsed = ShellPidl().PathToPidl(path);
    // This return comes before updates are switched off, so it has nothing to restore. Any return
    // added further down must switch them on again first.
    if (!parsed) return 0;
    QStandardItem* root = GetRootItem();
    const ShellItemData* rootRecord = GetItemShellData(root);
    setUpdatesEnabled(false);
    bool found = rootRecord != nullptr;
    QStandardItem* last = root;
    if (found) {
        // Levels above the root are not in the tree; the path must lie below it.
        const std::size_t rootDepth = CShellPidl::GetItemCount(rootRecord->absolute);
        const std::size_t depth = CShellPidl::GetItemCount(*parsed);
        found = depth >= rootDepth &&
                ShellPidl().IsSamePidl(nullptr, CShellPidl::CopyFirstItems(*parsed, rootDepth),
                                       rootRecord->absolute);
        // Each prefix of the path is expanded in turn, because a level can be found only once the
        // one above it has been listed. With a root of depth 1 and a path of depth 4, n runs
        // through 2, 3 and 4. When the path is the root itself the loop does not run and last
        // remains the root.
        for (std::size_t n = rootDepth + 1; found && n <= depth; ++n) {
            QStandardItem* item = ExpandPidl(CShellPidl::CopyFirstItems(*parsed, n));
            if (item)
                last = item;
            else
                found = false;
        }
    }
    const ShellItemData* lastRecord = GetItemShellData(last);
    if (found && lastRecord && ShellPidl().IsSamePidl(nullptr, lastRecord->absolute, *parsed))
        SelectItem(last);
    else
        ShowError(QStringLiteral("%1 was not found").arg(QString::fromStdString(path)).toStdString());
    setUpdatesEnabled(true);
    // The answer 1 means that the path could be parsed, not that the folder was found; a missing
    // folder has been reported to the user by then.
    return 1;
}

void CIEShellTreeCtrl::PostSelection(const ShellItemData& record) {
    if (secondWindow_)
        QCoreApplication::postEvent(secondWindow_, new ShellPidlEvent(UWM_SELECTED_PIDL, record.absolute));
}

// For kNotifySelection, lParam must be zero or a pointer to a CRefresh, since it is cast before
// its real type is checked. The notify window replaces the parent for that code alone; other codes
// go to the parent. The event is sent synchronously, so the receiver's answer can be returned to
// the caller.
std::intptr_t CIEShellTreeCtrl::NotifyParent(std::intptr_t wParam, std::intptr_t lParam) {
    if (wParam == kNotifySelection)
        if (const auto* refresh =
                dynamic_cast<const CRefreshShellFolder*>(reinterpret_cast<CRefresh*>(lParam));
            refresh && refresh->Record())
            PostSelection(*refresh->Record());
    QWidget* target = notifyWindow_ && wParam == kNotifySelection ? notifyWindow_.data() : parentWidget();
    if (!target) return 0;
    ListNotifyEvent notify(UWM_NOTIFY_PARENT, wParam, lParam);
    QCoreApplication::sendEvent(target, &notify);
    return notify.answer;
}

std::unique_ptr<CRefresh> CIEShellTreeCtrl::NewRefresh(QStandardItem* item, std::uintptr_t userData) {
    // userData is the address of a ShellItemData carried as an integer; zero means there is no
    // record, and no refresh object is made.
    if (userData == 0) return nullptr;
    return std::make_unique<CRefreshShellFolder>(reinterpret_cast<const ShellItemData*>(userData), item);
}

// Fails only for an item without a record. A missing display name becomes an empty string, and a
// missing in-folder name falls back to the display name.
bool CIEShellTreeCtrl::GetItemNames(QStandardItem* item, std::string& name, std::string& fileName) const {
    const ShellItemData* record = GetItemShellData(item);
    if (!record) return false;
    auto& pidl = const_cast<CIEShellTreeCtrl*>(this)->ShellPidl();
    name = pidl.GetDisplayName(record->absolute).value_or(std::string());
    const auto [folder, relative] = ItemTarget(*record);
    fileName = folder->GetDisplayNameOf(relative, NameForm::kInFolder).value_or(name);
    return true;
}

// Removes from the last row upwards and relies on DeleteItem taking the row out of the model,
// since the loop ends when no rows remain. The result counts direct children, not deeper ones.
int CIEShellTreeCtrl::DeleteChildren(QStandardItem* item) {
    if (!item) return 0;
    const int count = item->rowCount();
    while (item->rowCount() > 0) DeleteItem(item->child(item->rowCount() - 1));
    return count;
}

// ---- file operations

bool CIEShellTreeCtrl::MoveFolder(QStandardItem* source, QStandardItem* target) {
    const std::string from = GetItemPath(source);
    const std::string into = GetItemPath(target);
    // Items without a file-system path cannot take part in a move, and the root may not be moved,
    // though it can be the target.
    if (from.empty() || into.empty() || source == GetRootItem()) return false;
    std::string error;
    const bool moved = fileOps_.MoveFolder(from, into, &error);
    if (!error.empty()) ShowError(error);
    return moved;
}

// The items are not moved here: Refresh rebuilds the view from what is on disk. The result is
// false even after a successful move.
bool CIEShellTreeCtrl::MoveItem(QStandardItem* item, QStandardItem* newParent) {
    // The folder moves on disk; the merge shows it in its new place.
    if (MoveFolder(item, newParent)) Refresh();
    return false;
}

bool CIEShellTreeCtrl::OnEndLabelEdit(QStandardItem* item, const QString& text) {
    ShellItemData* record = GetItemShellData(item);
    if (!record || !record->folder) return false;
    const std::string path = GetItemPath(item);
    if (path.empty()) return false;
    std::string error;
    const auto renamed = fileOps_.Rename(path, text.toStdString(), &error);
    if (!renamed) {
        notify_ = false;
        if (!error.empty()) ShowError(error);
        return false;
    }
    // The item now stands for the renamed folder; what was listed below it is listed anew.
    if (const auto relative = record->folder->ParseDisplayName(renamed->filename().string())) {
        // The relative list is replaced first and the absolute one is then rebuilt as the
        // unchanged parent plus the new last identifier, so both name the same folder. If the new
        // name cannot be parsed, both keep their old values.
        record->relative = *relative;
        record->absolute = CShellPidl::ConcatPidls(CShellPidl::ParentPidl(record->absolute), *relative);
    }
    collapse(IndexFromItem(item));
    // The children's absolute lists still run through the old name, so they are discarded.
    // Clearing kPopulatedRole then marks the item as not yet listed.
    DeleteChildren(item);
    item->setData(false, kPopulatedRole);
    UpdateChildrenFlag(item);
    return true;
}

// ---- expansion and watching

bool CIEShellTreeCtrl::OnExpanding(QStandardItem* item) {
    const bool result = CIEFolderTreeCtrl::OnExpanding(item);
    UpdateWatches();
    return result;
}

bool CIEShellTreeCtrl::OnCollapsing(QStandardItem* item) {
    // The hook refreshes the watches here, before the base handles the collapse.
    UpdateWatches();
    return CIEFolderTreeCtrl::OnCollapsing(item);
}

void CIEShellTreeCtrl::OnChildrenListed(QStandardItem*) {
    // Merges list many folders at once; the watch list is brought up to date once after.
    QTimer::singleShot(0, this, [this] { UpdateWatches(); });
}

void CIEShellTreeCtrl::UpdateWatches() {
    std::set<QString> wanted;
    if (watching_) {
        std::vector<QStandardItem*> stack;
        if (QStandardItem* root = GetRootItem()) stack.push_back(root);
        while (!stack.empty()) {
            QStandardItem* item = stack.back();
            stack.pop_back();
            // Skipping an item skips its whole subtree, so a folder expanded beneath a collapsed
            // one is not watched.
            if (!isExpanded(IndexFromItem(item)) || !item->data(kPopulatedRole).toBool()) continue;
            if (const std::string path = GetItemPath(item); !path.empty())
                wanted.insert(QString::fromStdString(path));
            for (int row = 0; row < item->rowCount(); ++row) stack.push_back(item->child(row));
        }
    }
    const QStringList watched = watcher_.directories();
    QStringList gone;
    for (const QString& path : watched)
        if (!wanted.erase(path)) gone << path;
    if (!gone.isEmpty()) watcher_.removePaths(gone);
    QStringList added;
    for (const QString& path : wanted) added << path;
    if (!added.isEmpty()) watcher_.addPaths(added);
}

void CIEShellTreeCtrl::EnableWatching(bool enable) {
    watching_ = enable;
    // A change already waiting on the timer is dropped, so turning watching off also cancels the
    // refresh it would have caused.
    if (!enable) changeTimer_.stop();
    UpdateWatches();
}

void CIEShellTreeCtrl::StopWatching() {
    EnableWatching(false);
}

void CIEShellTreeCtrl::StartWatching() {
    EnableWatching(true);
}

void CIEShellTreeCtrl::OnFolderChanged() {
    if (notify_) {
        // The flag is down during the refresh so that a change seen meanwhile does not start the
        // timer again and lead to another refresh.
        notify_ = false;
        Refresh();
        notify_ = true;
    }
    if (reportChanges_) {
        const std::string root = RootPath();
        if (parentWidget()) {
            // The event carries the address of a local string. It is valid only while sendEvent
            // runs, so a receiver that needs the path later must copy it.
            ListNotifyEvent changed(UWM_NOTIFY_PARENT, kNotifyTreeChanged,
                                    reinterpret_cast<std::intptr_t>(&root));
            QCoreApplication::sendEvent(parentWidget(), &changed);
        }
    }
}

// ---- drags and drops

bool CIEShellTreeCtrl::OnDropItem(CDD_OleDropTargetInfo& info) {
    // A drag without data is left to the base tree. With data, the record of the item under the
    // cursor is resolved to a folder and an identifier list, which dragDrop_ works on; an item
    // without a record refuses the drop.
    if (!info.data) return CIEFolderTreeCtrl::OnDropItem(info);
    const ShellItemData* record = GetItemShellData(info.treeItem);
    if (!record) return false;
    const auto [folder, pidl] = ItemTarget(*record);
    return dragDrop_.DropOnItem(info, folder, pidl);
}

bool CIEShellTreeCtrl::CanDrop(CDD_OleDropTargetInfo& info) {
    // Dragged data goes to the folder under the cursor, which says what it would do.
    if (!info.data) return CIEFolderTreeCtrl::CanDrop(info);
    const ShellItemData* record = GetItemShellData(info.treeItem);
    if (!record) return false;
    const auto [folder, pidl] = ItemTarget(*record);
    return dragDrop_.DragOverItem(info, folder, pidl);
}

bool CIEShellTreeCtrl::OnDragEnterItem(CDD_OleDropTargetInfo& info) {
    const ShellItemData* record = GetItemShellData(info.treeItem);
    if (!info.data || !record) return false;
    const auto [folder, pidl] = ItemTarget(*record);
    return dragDrop_.DragEnterItem(info, folder, pidl);
}

// Offers one folder in three formats: its path as text, a file drop and a shell identifier list. A
// result of zero, given for the root and for items without a path, comes before anything is
// written to data.
std::uint32_t CIEShellTreeCtrl::OnBeginDragData(const TreeDragStart& start, QMimeData& data) {
    const ShellItemData* record = GetItemShellData(start.item);
    if (!record || start.item == GetRootItem()) return 0;
    const std::string path = GetItemPath(start.item);
    if (path.empty()) return 0;
    CacheFormatObject(data, CCF_String(path + "\r\n"), CWDClipboardData::kText);
    CCF_HDROP drop;
    drop.AddPath(path);
    drop.SetDropPoint(start.point.x(), start.point.y(), false);
    CacheFormatObject(data, drop, CWDClipboardData::kHDrop);
    CCF_ShellIDList list;
    const bool onDesktop = ShellPidl().IsDesktopFolder(record->folder.get());
    // The order matters: the first entry is the containing folder and the following one is the
    // item relative to it. A child of the desktop has no parent identifiers, so its folder is
    // given as the empty list.
    list.AddPidl(onDesktop ? ShellPidl().GetEmptyPidl() : CShellPidl::ParentPidl(record->absolute));
    list.AddPidl(record->relative);
    CacheFormatObject(data, list, CWDClipboardData::kShellIdList);
    return ShellPidl().GetAllowedEffects(*record);
}

// ---- menus, keys and messages

void CIEShellTreeCtrl::ShowContextMenu(QStandardItem* item, QPoint globalPos) {
    if (GetPopupMenu() != 0) CIEFolderTreeCtrl::ShowContextMenu(item, globalPos);
    const ShellItemData* record = GetItemShellData(item);
    if (!record) return;
    CShellContextMenu handler(launcher_, fileOps_);
    if (menuFoldersSet_) {
        handler.SetApplicationDirs(applicationDirs_);
        handler.SetSendToFolder(sendTo_);
    }
    // The index is persistent because the row may be removed before the command runs; it then
    // becomes invalid and renaming does nothing. The root cannot be renamed.
    const QPersistentModelIndex index = IndexFromItem(item);
    handler.onRename = [this, index] {
        if (index.isValid() && index != IndexFromItem(GetRootItem())) QAbstractItemView::edit(index);
    };
    handler.onProperties = [this](const std::string& path) { ShowProperties(path); };
    QMenu menu;
    const auto [folder, pidl] = ItemTarget(*record);
    const Pidl items[] = {CShellPidl::CopyPidl(pidl)};
    handler.Populate(menu, *folder, items);
    theMenuManager().Install(this);
    theMenuManager().ConvertMenu(&menu, true);
    const int command = TrackPopupCommand(menu, globalPos);
    // The conversion and the installation are undone before the command runs, so a dialog or edit
    // it opens starts with the menu manager already detached.
    theMenuManager().ConvertMenu(&menu, false);
    theMenuManager().Uninstall();
    handler.RunCommand(command);
}

bool CIEShellTreeCtrl::ExecuteItemVerb(QStandardItem* item, const char* verb) {
    const std::string path = GetItemPath(item);
    if (path.empty()) return false;
    // The null test must come first, because a string_view cannot be built from a null pointer.
    // Apart from "properties", every verb opens the item.
    if (verb && std::string_view(verb) == "properties") {
        ShowProperties(path);
        return true;
    }
    return launcher_.Open(path);
}

void CIEShellTreeCtrl::ShowProperties(const std::string& path) {
    ShellPropertiesDialog dialog(path, this);
    dialog.exec();
}

void CIEShellTreeCtrl::OnProperties(QStandardItem* item) {
    ExecuteItemVerb(item, "properties");
}

void CIEShellTreeCtrl::OnRefresh() {
    // Changes seen during the refresh do not start the timer. The flag is set to true afterwards
    // whatever it was before, so a refresh also re-arms notification.
    notify_ = false;
    CIEFolderTreeCtrl::OnRefresh();
    notify_ = true;
}

void CIEShellTreeCtrl::OnBackspace(QStandardItem*) {
    SelectParentItem(nullptr);
}

void CIEShellTreeCtrl::ShowMessage(const QString& text) {
    if (prompter_)
        prompter_->Ok(text.toStdString(), QApplication::applicationDisplayName().toStdString(),
                      ui::PromptIcon::Information);
    else
        CIEFolderTreeCtrl::ShowMessage(text);
}

void CIEShellTreeCtrl::ShowError(const std::string& text) {
    if (prompter_)
        prompter_->Ok(text, QApplication::applicationDisplayName().toStdString(), ui::PromptIcon::Error);
    else
        CIEFolderTreeCtrl::ShowMessage(QString::fromStdString(text));
}

bool CIEShellTreeCtrl::event(QEvent* event) {
    switch (static_cast<int>(event->type())) {
        case UWM_SELECT_PATH:
            // The casts guard against an event that has the right number but another class; it is
            // consumed without being acted on.
            if (auto* select = dynamic_cast<ShellPathEvent*>(event))
                select->answer = SelectPath(select->path);
            return true;
        case UWM_SELECT_PIDL:
            if (auto* select = dynamic_cast<ShellPidlEvent*>(event)) {
                // The computer level is opened first because SelectPidl finds only items already
                // in the tree. The answer is 1 whether or not an item was found.
                ExpandDrivesFor(select->pidl);
                SelectPidl(&select->pidl, true);
                setFocus();
                select->answer = 1;
            }
            return true;
        case UWM_TREE_CHANGED:
            OnFolderChanged();
            return true;
        case UWM_KEY_DELETE:
            if (auto* key = dynamic_cast<ListNotifyEvent*>(event)) key->answer = 0;
            return true;
        case QEvent::StyleChange:
            // The style decides single-click activation: the settings are read again.
            Settings().GetSettings();
            OnRefresh();
            return CIEFolderTreeCtrl::event(event);
        default:
            return CIEFolderTreeCtrl::event(event);
    }
}

}  // namespace brisquel::controls
