/*
 * Keeps a DataTree project and the widget tree that shows it in step. Additions go into the
 * project first and MirrorSubtree then builds the widget items from it; deletions start at the
 * widget item and reach the project through OnDeleteItemData. The link between the two is the item
 * data, which holds the project id plus one. While mirroring_ is set, deleting widget items leaves
 * the project alone. UpdateSpaceBar and FillList carry the result to the space bar and the
 * companion list, both of which may be absent.
 */
#include "jobmanager/editors/CFileTreeCtrl.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <cerrno>

#include "jobmanager/controls/ShellIcons.h"
#include "jobmanager/editors/CFileListCtrl.h"
#include "jobmanager/editors/CSpaceUsedCtrl.h"
#include "jobmanager/editors/ProjectMessages.h"
#include "jobmanager/process/CProcessing.h"
#include "platform/ui/Prompter.h"

namespace brisquel::editors {

namespace fs = std::filesystem;
using controls::ShellIcons;
using jobmanager::DataTree;

namespace {

// Holds a child's place in the project's order while OrderChildren sorts.
constexpr int kRankRole = controls::CTreeItemModel::kChildrenRole + 32;

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The tree control's own order of siblings: by text, letter case aside.
bool TextLess(const DataTree::Item& a, const DataTree::Item& b) {
    // Names that differ only in letter case compare as equal here, so the bytes decide between
    // them: "A.txt" comes before "a.txt". Without that second step their order would be left to
    // the sort.
    const int order = FromUtf8(a.text).compare(FromUtf8(b.text), Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a.text < b.text;
}

// The file system's order inside an added folder: folders first, then by name.
bool ShellLess(const DataTree::Item& a, const DataTree::Item& b) {
    if (a.isFile != b.isFile) return !a.isFile;
    return TextLess(a, b);
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

std::string NameOf(const fs::path& path) {
    fs::path p = path;
    // A path with a trailing slash has an empty file name, so its parent is used: "/data/music/"
    // becomes "/data/music" and gives "music". For "/" the result stays empty.
    if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
    return p.filename().string();
}

QImage MakeDropHintPicture() {
    QImage picture(263, 178, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QFont font = painter.font();
    font.setPointSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(144, 238, 144));
    painter.drawText(picture.rect(), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("Drag and Drop Files Here"));
    return picture;
}

}  // namespace

// The state of one drop: its processing window, the start and whether Cancel was pressed.
struct CFileTreeCtrl::Walk {
    jobmanager::CProcessing& window;
    std::uint64_t startMs;
    bool cancelled = false;
};

CFileTreeCtrl::CFileTreeCtrl(QWidget* parent) : CUITreeCtrl(parent), clock_(&SystemClock()) {
    SetPopupMenu(kTreeMenu);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    Reload();
}

CFileTreeCtrl::~CFileTreeCtrl() {
    // The project outlives no widget item: the deletions below must not change it.
    mirroring_ = true;
    // Cleared before the items go, so that a selection change during the deletion does not refill
    // the list or touch the bar.
    list_ = nullptr;
    spaceBar_ = nullptr;
    DeleteAllItems();
}

void CFileTreeCtrl::InitImageList() {
    // The count is remembered so that MirrorSubtree can tell when the shared icon list has grown
    // and has to be set again.
    imageCount_ = ShellIcons::Get().Icons().size();
    SetImageList(ShellIcons::Get().Icons());
}

void CFileTreeCtrl::Reload() {
    // The old items are dropped with the flag set, as the project itself has to survive and is
    // what the new items are built from.
    mirroring_ = true;
    DeleteAllItems();
    mirroring_ = false;
    root_ = MirrorSubtree(nullptr, DataTree::kRoot);
    if (root_) setExpanded(IndexFromItem(root_), true);
    UpdateSpaceBar();
    FillList();
}

int CFileTreeCtrl::ImageFor(const DataTree::Item& item, bool open) const {
    ShellIcons& icons = ShellIcons::Get();
    if (!item.isFile) return open ? ShellIcons::kOpenFolder : ShellIcons::kClosedFolder;
    const int index = icons.IndexOf(icons.TypeOf(fs::path(item.path), false).mimeName);
    // A type without an icon index, reported as a negative number, falls back to image 0.
    return std::max(index, 0);
}

// Builds the widget items for a project item and everything below it, and returns the topmost one.
// It keeps its own stack instead of calling itself, so a deeply nested project does not use up the
// call stack.
QStandardItem* CFileTreeCtrl::MirrorSubtree(QStandardItem* parent, DataTree::ItemId id) {
    struct Step {
        QStandardItem* parent;
        DataTree::ItemId id;
    };
    QStandardItem* top = nullptr;
    std::vector<Step> pending{{parent, id}};
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        const DataTree::Item& item = project_.item(step.id);
        controls::TreeItemFields fields;
        fields.text = FromUtf8(item.text);
        const bool isRoot = step.id == DataTree::kRoot;
        fields.image = isRoot ? ShellIcons::kProjectRoot : ImageFor(item, false);
        fields.selectedImage = isRoot ? ShellIcons::kProjectRoot : ImageFor(item, true);
        // Zero is kept for an item without a project entry, so ids are stored one higher; ItemId
        // and OnDeleteItemData take the one off again.
        fields.data = step.id + 1;
        QStandardItem* made = InsertTreeItem(step.parent, fields, controls::TreeInsertAfter::Last());
        if (!top) top = made;
        if (!made) continue;
        // Children are pushed last to first because the stack hands back the newest: A and B are
        // pushed as B, A, so A with its whole subtree is built before B. Each item is inserted
        // last under its parent, which keeps the project's order.
        for (auto child = item.children.rbegin(); child != item.children.rend(); ++child)
            pending.push_back({made, *child});
    }
    // File types met for the first time got icons of their own.
    if (ShellIcons::Get().Icons().size() != imageCount_) InitImageList();
    return top;
}

// Puts the widget children into the order the project already has. The project has to be sorted
// first, since each child's rank is its position in that list.
void CFileTreeCtrl::OrderChildren(QStandardItem* item) {
    const std::optional<DataTree::ItemId> id = ItemId(item);
    if (!id || item->rowCount() < 2) return;
    const auto& order = project_.item(*id).children;
    {
        // The ranks only feed the sort below, which announces the new order itself.
        const QSignalBlocker blocker(TreeModel());
        for (int row = 0; row < item->rowCount(); ++row) {
            QStandardItem* child = item->child(row);
            const std::optional<DataTree::ItemId> childId = ItemId(child);
            // A child without a valid project id gets the list's size as its rank and so sorts
            // behind all the others.
            const auto at = childId ? std::find(order.begin(), order.end(), *childId) : order.end();
            child->setData(static_cast<int>(at - order.begin()), kRankRole);
        }
    }
    // The model's sort role is borrowed for this one sort and put back below, so that later sorts
    // use the usual role again.
    const int role = TreeModel()->sortRole();
    TreeModel()->setSortRole(kRankRole);
    item->sortChildren(0);
    TreeModel()->setSortRole(role);
}

std::optional<DataTree::ItemId> CFileTreeCtrl::ItemId(QStandardItem* item) const {
    if (!item) return std::nullopt;
    const std::uintptr_t data = GetItemData(item);
    // An id that has left the project also gives no value, so callers need not check for a widget
    // item that outlived its entry.
    if (data == 0 || !project_.Exists(data - 1)) return std::nullopt;
    return data - 1;
}

const DataTree::Item* CFileTreeCtrl::ItemRecord(QStandardItem* item) const {
    const std::optional<DataTree::ItemId> id = ItemId(item);
    return id ? &project_.item(*id) : nullptr;
}

bool CFileTreeCtrl::IsFileItem(QStandardItem* item) const {
    const DataTree::Item* record = ItemRecord(item);
    return record && record->isFile;
}

// Searches the widget tree through its own stack and returns null when no item carries the id,
// also when there is no root yet.
QStandardItem* CFileTreeCtrl::FindItem(DataTree::ItemId id) const {
    std::vector<QStandardItem*> pending{root_};
    while (!pending.empty()) {
        QStandardItem* item = pending.back();
        pending.pop_back();
        if (!item) continue;
        if (GetItemData(item) == id + 1) return item;
        for (int row = 0; row < item->rowCount(); ++row) pending.push_back(item->child(row));
    }
    return nullptr;
}

void CFileTreeCtrl::SetSpaceCtrl(CSpaceUsedCtrl* bar) {
    spaceBar_ = bar;
}

void CFileTreeCtrl::SetList(CFileListCtrl* list) {
    list_ = list;
    FillList();
}

bool CFileTreeCtrl::SetBackgroundImage(int bitmapId) {
    // Any id other than kDropHintBitmap ends with no picture and returns false.
    background_ = QImage();
    if (bitmapId != kDropHintBitmap) return false;
    background_ = MakeDropHintPicture();
    viewport()->update();
    return true;
}

void CFileTreeCtrl::UpdateSpaceBar() {
    if (spaceBar_) spaceBar_->SetUsed(static_cast<std::int64_t>(extra_ + project_.TotalBytes()));
}

std::uint64_t CFileTreeCtrl::GetFileSize(const fs::path& path) {
    return jobmanager::CountedFileSize(path);
}

void CFileTreeCtrl::Message(const std::string& text) {
    // The injected prompter is used when there is one; otherwise the tree opens a message box of
    // its own, which blocks until it is closed.
    if (prompter_) {
        prompter_->Ok(text, "", ui::PromptIcon::Warning);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString(), FromUtf8(text), QMessageBox::Ok, this);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

// Adds one file or folder to the project only; widget items are made later by MirrorSubtree. A
// name with a line break skips the size warning, as the project refuses it anyway and the user
// then sees one message instead of two. No value is returned when the project refused the entry.
std::optional<DataTree::ItemId> CFileTreeCtrl::AddEntry(DataTree::ItemId parent, const std::string& name,
                                                        const fs::path& path, bool folder) {
    std::optional<DataTree::ItemId> id;
    if (folder) {
        id = project_.AddFolder(parent, name);
    } else {
        // Warned before the file goes in; it is added all the same.
        if (!HasLineBreak(name) && GetFileSize(path) > kLargestIsoFile)
            Message(
                "Warning: The file being added is larger than 2 GB.\r\nISO9660 does not support file sizes "
                "larger than 2GB.\r\nThe generated disc or image will be invalid.");
        id = project_.AddFile(parent, name, path.string());
    }
    // A name or path with a line break could not be written to the project file.
    if (!id) Message("Error adding file to tree");
    return id;
}

// Reads a folder and everything below it into the project, one folder per round, with a stack of
// folders still to read. It does not touch the widget tree, which OnDropFile builds once the walk
// is over. Cancel takes effect between two folders, and what was added up to then stays in the
// project.
void CFileTreeCtrl::WalkFolder(DataTree::ItemId folder, const fs::path& path, Walk& walk) {
    struct Pending {
        DataTree::ItemId id;
        fs::path path;
    };
    std::vector<Pending> pending{{folder, path}};
    while (!pending.empty() && !walk.cancelled) {
        const Pending current = pending.back();
        pending.pop_back();

        // Once per folder: the processing window after the delay, then the user's input.
        if (!walk.window.isVisible() && clock_->NowMs() - walk.startMs >= kProcessingDelayMs)
            walk.window.show();
        if (walk.window.isVisible()) walk.window.SetText(current.path.string());
        if (folderStep_) folderStep_(walk.window);
        QCoreApplication::processEvents();
        // Cancelled can only become true through the events processed just above, so this check
        // has to follow them.
        if (walk.window.IsCancelled()) {
            walk.cancelled = true;
            break;
        }

        DIR* dir = opendir(current.path.c_str());
        // A folder that cannot be opened stays in the project without children, and the walk goes
        // on with the next one.
        if (!dir) continue;
        struct Entry {
            std::string name;
            bool folder;
        };
        std::vector<Entry> entries;
        const int dirFd = dirfd(dir);
        while (const dirent* entry = readdir(dir)) {
            // The name is copied because the next readdir call may overwrite the entry it came
            // from.
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat status {};
            // Links are looked at, not followed: a link to a folder could loop for ever.
            if (fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(status.st_mode)) {
                entries.push_back({name, true});
            } else if (S_ISREG(status.st_mode)) {
                entries.push_back({name, false});
            } else if (S_ISLNK(status.st_mode)) {
                // A link to a file is added as the file; stat is safe here, it opens nothing.
                struct stat target {};
                // A flag of 0 follows the link. Links to folders and links whose target is gone
                // fail this test and are left out.
                if (fstatat(dirFd, entry->d_name, &target, 0) == 0 && S_ISREG(target.st_mode))
                    entries.push_back({name, false});
            }
            // FIFOs, sockets and devices are skipped: opening a FIFO would block.
        }
        // The folder is read to its end and closed before its entries are added, so the handle is
        // not held open while AddEntry waits on a message.
        closedir(dir);

        std::vector<Pending> subfolders;
        for (const Entry& entry : entries) {
            const std::optional<DataTree::ItemId> id =
                AddEntry(current.id, entry.name, current.path / entry.name, entry.folder);
            // Only folders the project accepted are read further, since their id is needed as the
            // parent of what they contain.
            if (id && entry.folder) subfolders.push_back({*id, current.path / entry.name});
        }
        project_.SortChildren(current.id, ShellLess);
        UpdateSpaceBar();
        // The first folder in the shell's order is read next.
        std::sort(subfolders.begin(), subfolders.end(), [&](const Pending& a, const Pending& b) {
            // The arguments are swapped to sort backwards, because the stack is emptied from its
            // end: docs and music are pushed as music, docs, and docs is read first.
            return ShellLess(project_.item(b.id), project_.item(a.id));
        });
        for (Pending& next : subfolders) pending.push_back(std::move(next));
    }
}

// Adds one dropped path below the target, in a fixed order: the project entry, the contents of a
// folder, the project's sort, and only then the widget items. The same path serves drops on the
// companion list and pasted files.
void CFileTreeCtrl::OnDropFile(QStandardItem* target, const std::string& path) {
    jobmanager::CProcessing window(this->window());
    Walk walk{window, clock_->NowMs()};
    if (!target) target = root_;
    // A drop on a file goes to the folder that holds it, as files have no children.
    if (IsFileItem(target)) target = target->parent() ? target->parent() : root_;
    // Selecting the target makes the FillList at the end show the folder that received the drop.
    SelectItem(target);
    setFocus();

    struct stat status {};
    const std::optional<DataTree::ItemId> targetId = ItemId(target);
    // The dropped path itself is what the user chose: a link to it is followed.
    if (targetId && !path.empty() && ::stat(path.c_str(), &status) == 0 &&
        (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode))) {
        const std::string name = NameOf(fs::path(path));
        // An entry of the same name stops the whole drop: an existing folder is not merged with
        // the dropped one.
        if (project_.ChildExists(*targetId, name)) {
            Message("Duplicate File/Folder Found");
        } else if (const auto id = AddEntry(*targetId, name, fs::path(path), S_ISDIR(status.st_mode))) {
            UpdateSpaceBar();
            if (S_ISDIR(status.st_mode)) WalkFolder(*id, fs::path(path), walk);
            // MirrorSubtree appends the new item, and OrderChildren then moves it to its sorted
            // place. With a.txt and c.txt present, b.txt is first made as the third child and ends
            // as the second.
            project_.SortChildren(*targetId, TextLess);
            MirrorSubtree(target, *id);
            OrderChildren(target);
            if (target == root_) setExpanded(IndexFromItem(root_), true);
        }
    }
    UpdateSpaceBar();
    FillList();
    emit ProjectChanged();
}

void CFileTreeCtrl::AddPathToSelection(const std::string& path) {
    QStandardItem* target = GetSelectedItem();
    OnDropFile(target ? target : root_, path);
}

bool CFileTreeCtrl::ChildExists(QStandardItem* parent, const std::string& text) const {
    const std::optional<DataTree::ItemId> id = ItemId(parent);
    return id && project_.ChildExists(*id, text);
}

// Returns null when the parent has no project entry or the project refuses the name. The new item
// is placed last among its siblings and is not sorted in here.
QStandardItem* CFileTreeCtrl::AddFolderItem(QStandardItem* parent, const std::string& name) {
    const std::optional<DataTree::ItemId> parentId = ItemId(parent);
    if (!parentId) return nullptr;
    const std::optional<DataTree::ItemId> id = project_.AddFolder(*parentId, name);
    if (!id) return nullptr;
    return MirrorSubtree(parent, *id);
}

bool CFileTreeCtrl::RenameItem(QStandardItem* item, const std::string& text) {
    const std::optional<DataTree::ItemId> id = ItemId(item);
    // The project is asked first, so the shown text changes only when the new name was accepted.
    if (!id || !project_.Rename(*id, text)) return false;
    item->setText(FromUtf8(text));
    return true;
}

bool CFileTreeCtrl::DeleteTreeItem(QStandardItem* item) {
    if (!item || item == root_) return false;
    // The project entries are not removed here but in OnDeleteItemData, which is called for the
    // deleted items.
    DeleteItem(item);
    return true;
}

void CFileTreeCtrl::OnDeleteItemData(std::uintptr_t userData) {
    // This test is what lets Reload and the destructor clear the widget tree without emptying the
    // project.
    if (mirroring_ || userData == 0) return;
    // Removing is idempotent: a folder's items are deleted one by one, deepest first.
    project_.Remove(userData - 1);
    UpdateSpaceBar();
}

bool CFileTreeCtrl::OnEndLabelEdit(QStandardItem* item, const QString& text) {
    const std::optional<DataTree::ItemId> id = ItemId(item);
    // Unlike RenameItem this leaves the item's text alone and hands the project's verdict back to
    // the base as the result.
    const bool accepted = id && project_.Rename(*id, text.toStdString());
    emit ProjectChanged();
    return accepted;
}

void CFileTreeCtrl::OnSelChanged(QStandardItem*, std::uintptr_t) {
    FillList();
    emit ProjectSelect(1);
}

bool CFileTreeCtrl::MoveItem(QStandardItem*, QStandardItem*) {
    // The project has no move: items dragged inside the tree stay where they are.
    return false;
}

void CFileTreeCtrl::FillList() {
    if (!list_) return;
    QStandardItem* folder = GetSelectedItem();
    // With nothing selected the root's children are listed, which CFileListCtrl::GoUp relies on at
    // the top level.
    if (!folder) folder = root_;
    list_->ClearItems();
    list_->SetCurrentFolder(folder);
    // A selected file has no child rows, so the list is then empty.
    if (folder)
        for (int row = 0; row < folder->rowCount(); ++row) list_->AddItem(folder->child(row));
    list_->Fill();
}

void CFileTreeCtrl::RenameSelection() {
    if (list_) {
        // A selected row in the list comes before the tree's own selection. That works because
        // focusInEvent clears the list's selection when the tree gets the focus, so a row still
        // selected means the list was used last.
        const std::vector<int> rows = list_->SelectedRows();
        if (!rows.empty()) {
            list_->setFocus();
            list_->EditCell(rows.front(), 0);
            return;
        }
    }
    if (QStandardItem* selected = GetSelectedItem()) {
        setFocus();
        QAbstractItemView::edit(IndexFromItem(selected));
    }
}

bool CFileTreeCtrl::ClipboardHasFiles() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasUrls()) return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

void CFileTreeCtrl::Paste() {
    if (!ClipboardHasFiles()) return;
    // The target is the item under the mouse pointer, not the selected one. Over empty space it is
    // null, which OnDropFile turns into the root.
    QStandardItem* target = HitTest(viewport()->mapFromGlobal(CursorPos()));
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    for (const QUrl& url : urls)
        if (url.isLocalFile()) OnDropFile(target, url.toLocalFile().toStdString());
}

void CFileTreeCtrl::OnCommand(int command) {
    switch (command) {
        case kCmdNewFolder:
            // New Folder and Remove are carried out by the list, which works on the folder it
            // shows and on its selected rows, and falls back to the tree's selection for Remove.
            // Without a list they do nothing.
            if (list_) list_->NewFolder();
            break;
        case kCmdRename:
            RenameSelection();
            break;
        case kCmdPaste:
            Paste();
            break;
        case kCmdRemove:
            if (list_) list_->Remove();
            break;
        default:
            break;
    }
}

void CFileTreeCtrl::UpdateMenuItem(QAction& action) const {
    const int command = action.data().toInt();
    if (command == kCmdPaste) action.setEnabled(ClipboardHasFiles());
    if (command == kCmdRemove) action.setEnabled(GetSelectedItem() != nullptr);
}

std::unique_ptr<QMenu> CFileTreeCtrl::LoadPopupMenu(int menuId, QWidget* owner) {
    if (menuId != kTreeMenu) return nullptr;
    // The actions are connected to this tree whatever the owner is, so the commands arrive here
    // even when another widget is the menu's parent.
    auto menu = std::make_unique<QMenu>(owner ? owner : this);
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
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) UpdateMenuItem(*action);
    return menu;
}

bool CFileTreeCtrl::event(QEvent* event) {
    if (static_cast<int>(event->type()) == controls::UWM_KEY_DELETE) {
        auto* notify = dynamic_cast<controls::ListNotifyEvent*>(event);
        QStandardItem* selected = GetSelectedItem();
        // The root stays: the Delete key does nothing on it.
        if (!selected || selected == root_) {
            if (notify) notify->answer = 1;
            return true;
        }
        const bool deleted = DeleteSelectedItem();
        // The answer is 0 only when the deletion was refused; the root case above answers 1
        // although nothing is deleted.
        if (notify) notify->answer = deleted ? 1 : 0;
        if (deleted) {
            FillList();
            emit ProjectChanged();
        }
        return true;
    }
    return CUITreeCtrl::event(event);
}

void CFileTreeCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (QStandardItem* item = HitTest(event->position().toPoint())) {
            // The item is selected before the base sees the press, so that commands from the
            // context menu apply to the item under the pointer. Taking the focus also clears the
            // list's selection, which would otherwise come first in Rename and Remove.
            SelectItem(item);
            setFocus();
        }
    }
    CUITreeCtrl::mousePressEvent(event);
}

void CFileTreeCtrl::focusInEvent(QFocusEvent* event) {
    if (list_) list_->ClearSelection();
    CUITreeCtrl::focusInEvent(event);
}

void CFileTreeCtrl::paintEvent(QPaintEvent* event) {
    if (!background_.isNull()) {
        // The painter lives only in this block: it has to be finished before the base paints, as
        // Qt allows one active painter per widget. The base comes second so that the items are
        // drawn over the picture.
        QPainter painter(viewport());
        const QRect client = viewport()->rect();
        painter.fillRect(client, Qt::white);
        // In a view 400 wide the 263 wide picture starts at 68. In a view 200 wide it starts at
        // -31, so it is cut off on both sides instead of being scaled.
        const QPoint at((client.width() - background_.width()) / 2,
                        (client.height() - background_.height()) / 2);
        painter.drawImage(at, background_);
    }
    CUITreeCtrl::paintEvent(event);
}

void CFileTreeCtrl::scrollContentsBy(int dx, int dy) {
    CUITreeCtrl::scrollContentsBy(dx, dy);
    // The picture stays centred: a scrolled copy of it would be torn.
    if (!background_.isNull()) viewport()->update();
}

void CFileTreeCtrl::resizeEvent(QResizeEvent* event) {
    CUITreeCtrl::resizeEvent(event);
    // A new size moves the centre, so the whole view is repainted and not just the strip that was
    // uncovered.
    if (!background_.isNull()) viewport()->update();
}

}  // namespace brisquel::editors
