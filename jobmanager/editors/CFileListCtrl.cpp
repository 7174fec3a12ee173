/*
 * Shows one folder of the project tree as rows and turns the user's commands into calls on that
 * tree. The tree drives the content: its FillList hands over the folder and its children and then
 * calls Fill. Each row keeps the pointer of its tree item, so rows are good only until the tree
 * deletes those items, and the list has to be filled again after such a change. Changes made here
 * go to the tree first and are then announced with ProjectChanged.
 */
#include "jobmanager/editors/CFileListCtrl.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QResizeEvent>

#include "jobmanager/controls/ShellIcons.h"
#include "jobmanager/editors/CFileTreeCtrl.h"
#include "jobmanager/editors/ProjectMessages.h"
#include "jobmanager/projects/ProjectSources.h"

namespace brisquel::editors {

using jobmanager::DataTree;

CFileListCtrl::CFileListCtrl(QWidget* parent) : CFileDropListCtrl(parent) {
    // With kUseCallback set, DropOne calls the function below and does not reach AddPath, so a
    // drop adds to the project and the new row appears through the tree's FillList.
    SetDropMode(kAcceptFiles | kAcceptFolders | kUseCallback, {},
                [this](CFileDropListCtrl&, int, const std::string& path, int) {
                    if (tree_) {
                        tree_->AddPathToSelection(path);
                        emit ProjectChanged();
                    }
                    return 0;
                });
    InitListCtrl("Filename|Size");
    // The whole image list, gaps included, so that rows use the tree's image indexes.
    Model()->SetImages(controls::ShellIcons::Get().Icons());
    SetExStyleBit(kGridLines, true);
    SetExStyleBit(kFullRowSelect, true);
    EnableToolTips(true);
    SetLabelEditing(true, true);
    SetMenu(kListMenu);
    connect(ReportView()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit ProjectSelect(SelectedRows().empty() ? 0 : 1); });
}

std::pair<int, int> CFileListCtrl::ColumnWidths(int width) {
    // The division comes first and the rest goes to the second column, so the two always add up to
    // the full width: 401 gives 300 and 101.
    const int first = width / 4 * 3;
    return {first, width - first};
}

void CFileListCtrl::resizeEvent(QResizeEvent* event) {
    CFileDropListCtrl::resizeEvent(event);
    const auto [first, second] = ColumnWidths(event->size().width());
    Header()->resizeSection(0, first);
    Header()->resizeSection(1, second);
}

QStandardItem* CFileListCtrl::RowItem(int row) const {
    if (row < 0 || row >= RowCount()) return nullptr;
    // The row's user data is the pointer stored by Fill. Callers have to expect null for a row out
    // of range, such as the -1 of an empty list.
    return reinterpret_cast<QStandardItem*>(GetItemUserData(row));
}

void CFileListCtrl::Fill() {
    DeleteAllItems();
    // File types met since the last fill have icons of their own now.
    Model()->SetImages(controls::ShellIcons::Get().Icons());
    // Without a tree there is no record, so a row gets default fields and a size of 0 bytes.
    for (QStandardItem* item : items_) {
        const DataTree::Item* record = tree_ ? tree_->ItemRecord(item) : nullptr;
        const controls::TreeItemFields fields = tree_ ? tree_->GetTreeItem(item) : controls::TreeItemFields{};
        const int row = AddTextItem(fields.image);
        SetItemUserData(row, reinterpret_cast<std::uintptr_t>(item));
        SetItemText(row, 0, item->text().toStdString());
        // A file gone since it was added is marked, not shown as an empty one.
        if (record && record->isFile && !jobmanager::SourceExists(record->path)) {
            SetItemText(row, 1, "Missing");
            SetCellTextColor(row, 0, Qt::red);
            SetCellTextColor(row, 1, Qt::red);
            continue;
        }
        // All 64 bits: a file past 4 GB shows its whole count.
        SetItemText(row, 1, std::to_string(record ? record->countedBytes : 0) + " bytes");
    }
}

void CFileListCtrl::ClearSelection() {
    ReportView()->selectionModel()->clearSelection();
    ReportView()->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void CFileListCtrl::NewFolder() {
    if (!tree_) return;
    QStandardItem* parent = current_ ? current_ : tree_->Root();
    // When the current item is a file, the new folder goes beside it, into the file's parent.
    if (tree_->IsFileItem(parent) && parent->parent()) parent = parent->parent();
    std::string name = "NewFolder";
    // The first free name wins: NewFolder, then NewFolder1, NewFolder2 and so on.
    for (unsigned number = 1; tree_->ChildExists(parent, name); ++number)
        name = "NewFolder" + std::to_string(number);
    tree_->AddFolderItem(parent, name);
    tree_->FillList();
    emit ProjectChanged();
}

void CFileListCtrl::Remove() {
    if (!tree_) return;
    int last = 0;
    if (!SelectedRows().empty()) {
        // The selection is read again after each deletion because the rows below a deleted one
        // move up and old row numbers would hit the wrong items. The tree item goes first, while
        // the row still holds its pointer.
        for (std::vector<int> rows = SelectedRows(); !rows.empty(); rows = SelectedRows()) {
            last = rows.front();
            tree_->DeleteTreeItem(RowItem(last));
            DeleteItem(last);
        }
    } else {
        // With no row selected the command applies to the tree's selected item. DeleteTreeItem
        // refuses the root and null.
        tree_->DeleteTreeItem(tree_->GetSelectedItem());
    }
    // Keeps a selection near the removed rows: if row 4 went last and four rows remain, row 3 is
    // selected. An emptied list gives -1 and selects nothing.
    if (last >= RowCount()) last = RowCount() - 1;
    if (last >= 0) SelectItem(last);
    emit ProjectChanged();
}

void CFileListCtrl::OpenRow(int row) {
    QStandardItem* item = RowItem(row);
    if (!tree_ || !item || tree_->IsFileItem(item)) return;
    // Selecting the folder in the tree is what opens it: the tree's OnSelChanged then refills this
    // list with the children.
    tree_->SelectItem(item);
}

void CFileListCtrl::OpenSelection() {
    const std::vector<int> rows = SelectedRows();
    if (!rows.empty()) OpenRow(rows.front());
}

bool CFileListCtrl::OnDblClick(int row) {
    OpenRow(row);
    return true;
}

bool CFileListCtrl::OnReturn(int) {
    OpenSelection();
    return true;
}

void CFileListCtrl::GoUp() {
    if (!tree_ || !current_) return;
    QStandardItem* parent = current_->parent();
    if (parent) {
        tree_->SelectItem(parent);
        return;
    }
    // At the root the tree ends with nothing selected and the list shows the root's children.
    tree_->selectionModel()->clearSelection();
    // The current index is cleared as well as the selection, with NoUpdate so that this selects
    // nothing. FillList falls back to the root when the tree has no selected item.
    tree_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    tree_->FillList();
}

void CFileListCtrl::OnBackspace(int) {
    GoUp();
}

void CFileListCtrl::Paste() {
    if (!tree_ || !CFileTreeCtrl::ClipboardHasFiles()) return;
    // The list of URLs is a copy of its own, because OnDropFile can process events during the loop
    // and the clipboard may change meanwhile.
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    for (const QUrl& url : urls)
        if (url.isLocalFile()) tree_->OnDropFile(tree_->GetSelectedItem(), url.toLocalFile().toStdString());
}

void CFileListCtrl::OnEndLabelEdit(int row, int, const std::optional<QString>& text) {
    // An empty text keeps the old one.
    if (text && !text->isEmpty() && tree_) {
        // The row takes the new text only if the project accepted the name, so list and tree keep
        // showing the same one.
        if (tree_->RenameItem(RowItem(row), text->toStdString())) SetItemText(row, 0, text->toStdString());
    }
    emit ProjectChanged();
}

void CFileListCtrl::OnCommand(int command) {
    switch (command) {
        case kCmdNewFolder:
            NewFolder();
            break;
        case kCmdRename:
            // The tree decides what is edited: the first selected row of this list if there is
            // one, otherwise its own selected item.
            if (tree_) tree_->RenameSelection();
            break;
        case kCmdPaste:
            Paste();
            break;
        case kCmdRemove:
            Remove();
            break;
        default:
            break;
    }
}

void CFileListCtrl::UpdateMenuItem(QAction& action) const {
    const int command = action.data().toInt();
    if (command == kCmdPaste) action.setEnabled(CFileTreeCtrl::ClipboardHasFiles());
    if (command == kCmdRemove) action.setEnabled(!SelectedRows().empty());
}

std::unique_ptr<QMenu> CFileListCtrl::LoadMenu(int menuId) {
    if (menuId != kListMenu) return nullptr;
    // The menu has both a Qt parent and the unique_ptr as owner. Deleting it through the pointer
    // takes it off the parent's child list, so it is not deleted twice.
    auto menu = std::make_unique<QMenu>(this);
    auto add = [&](const char* text, int command) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    };
    add("&New Folder", kCmdNewFolder);
    add("&Rename", kCmdRename);
    add("&Paste", kCmdPaste);
    menu->addSeparator();
    add("Re&move", kCmdRemove);
    // The entries are enabled or greyed once, here. That is enough because ShowContextMenu loads a
    // new menu each time it shows one.
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) UpdateMenuItem(*action);
    return menu;
}

bool CFileListCtrl::ShowItemMenu(int row, int, QPoint globalPos) {
    // Over the header the base shows the header's own menu.
    if (row == -2) return false;
    ShowContextMenu(globalPos);
    return true;
}

bool CFileListCtrl::event(QEvent* event) {
    // The Delete key removes through the tree (never its root) instead of the base's delete.
    if (static_cast<int>(event->type()) == controls::UWM_KEY_DELETE) {
        Remove();
        return true;
    }
    return CFileDropListCtrl::event(event);
}

}  // namespace brisquel::editors
