// The "Explorer" file list: filling, texts, filter, messages and watching.
#include "jobmanager/controls/CIEShellListCtrl.h"

#include <fnmatch.h>

#include <QApplication>
#include <algorithm>

#include <QMessageBox>
#include <QResizeEvent>

#include "jobmanager/controls/CCF_HDROP.h"
#include "jobmanager/controls/CCF_ShellIDList.h"
#include "jobmanager/controls/CCF_String.h"
#include "jobmanager/controls/CCoolMenuManager.h"
#include "jobmanager/controls/CLocaleInfo.h"
#include "jobmanager/controls/CShellContextMenu.h"
#include "jobmanager/controls/CSplitPath.h"
#include "jobmanager/controls/CWDClipboardData.h"
#include "jobmanager/controls/CacheFormatObject.h"
#include "jobmanager/controls/ColumnFit.h"
#include "jobmanager/controls/PosixShellFolder.h"
#include "jobmanager/controls/ShellIcons.h"
#include "jobmanager/controls/ShellPropertiesDialog.h"
#include "platform/ui/Prompter.h"

namespace brisquel::controls {

// fileOps_ is declared before dragDrop_, which keeps a reference to it, so it is constructed first
// and destroyed last. Keep that member order. The desktop folder lives in dragDrop_ as well, and
// ShellPidl() reaches it there.
CIEShellListCtrl::CIEShellListCtrl(QWidget* parent, std::shared_ptr<ShellFolder> desktop)
    : CUIODListCtrl(parent), dragDrop_(desktop ? std::move(desktop) : PosixShellFolder::Desktop(), fileOps_) {
    SetLabelEditing(true, true);
    SetOverlayImages(ShellIcons::Get().Overlays());
    // Each start() sets a running timer back to the full delay, so a burst of changes ends in one
    // event. Changes at 0, 150 and 300 ms give a single refresh at about 500 ms.
    changeTimer_.setSingleShot(true);
    changeTimer_.setInterval(kChangeDelayMs);
    connect(&changeTimer_, &QTimer::timeout, this, [this] {
        QEvent changed(EventType(UWM_LIST_CHANGED));
        QCoreApplication::sendEvent(this, &changed);
    });
    // With single-click settings the style activates an item on one click.
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(ReportView()), static_cast<QAbstractItemView*>(IconView())})
        connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
            // OnDblClick tests the same setting the other way round, so an item is opened here or
            // there, but not by both.
            if (!settings_.DoubleClickInWebView()) ExecuteItemVerb(index.row(), nullptr);
        });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        // A change that arrives while notify_ is off is dropped, and it switches notify_ on again,
        // so the next one starts the timer.
        if (!notify_) {
            notify_ = true;
            return;
        }
        changeTimer_.start();
    });
}

CIEShellListCtrl::~CIEShellListCtrl() {
    StopWatching();
}

void CIEShellListCtrl::SetPrompter(ui::Prompter* prompter) {
    prompter_ = prompter;
    fileOps_.SetPrompter(prompter);
}

void CIEShellListCtrl::SetMenuFolders(std::vector<std::filesystem::path> applicationDirs,
                                      std::filesystem::path sendTo) {
    applicationDirs_ = std::move(applicationDirs);
    sendTo_ = std::move(sendTo);
    // Until this is set, the context menu handler is left with its own folders.
    menuFoldersSet_ = true;
}

// Null for a row without a record and for one whose owned object is not an Item, so callers check
// the result before they use it.
const CIEShellListCtrl::Item* CIEShellListCtrl::RowItem(int row) const {
    const CUIListCtrlData* record = Record(row);
    return record ? dynamic_cast<const Item*>(record->OwnedUserData()) : nullptr;
}

std::string CIEShellListCtrl::ShownPath() const {
    return folder_ ? folder_->FolderPath() : std::string();
}

std::string CIEShellListCtrl::ItemPath(const Item& item) const {
    return item.folder
               ? item.folder->GetDisplayNameOf(item.relative, NameForm::kForParsing).value_or(std::string())
               : std::string();
}

// Without a parent folder the shown folder is addressed from the desktop by its absolute list. The
// folder pointer owns nothing, so the pair is meant for use at once, before another folder is
// shown.
std::pair<const ShellFolder*, PidlView> CIEShellListCtrl::ShownTarget() const {
    if (parentFolder_) return {parentFolder_.get(), relative_};
    return {const_cast<CIEShellListCtrl*>(this)->ShellPidl().GetDesktopFolder().get(), absolute_};
}

// ---- showing a folder

bool CIEShellListCtrl::ShowFolderOfRecord(const ShellItemData& record) {
    std::shared_ptr<ShellFolder> folder;
    if (record.folder)
        folder = record.folder->BindToObject(record.relative);
    else
        folder = ShellPidl().GetFolder(record.absolute);
    // Returning before ShowFolder leaves the folder shown so far, its rows and its watch
    // untouched.
    if (!folder) return false;
    return ShowFolder(record, std::move(folder), true);
}

bool CIEShellListCtrl::ShowFolderOfPath(const std::string& path, bool details) {
    const auto parsed = ShellPidl().PathToPidl(path);
    if (!parsed) return false;
    std::shared_ptr<ShellFolder> folder = ShellPidl().GetFolder(*parsed);
    if (!folder) return false;
    // record.folder stays null, as a path gives no containing folder. ShownTarget therefore falls
    // back to the desktop and the absolute list.
    ShellItemData record;
    record.relative = CShellPidl::CopyLastItemID(*parsed);
    record.absolute = *parsed;
    return ShowFolder(record, std::move(folder), details);
}

// All folder members must be set before Refill: it lists folder_ in the mode of details_, and Fill
// builds each item's absolute list from absolute_. StartWatching comes last because it asks
// folder_ for the path to watch.
bool CIEShellListCtrl::ShowFolder(const ShellItemData& record, std::shared_ptr<ShellFolder> folder,
                                  bool details) {
    ClearFolder();
    parentFolder_ = record.folder;
    relative_ = record.relative;
    absolute_ = record.absolute;
    folder_ = std::move(folder);
    details_ = details;
    Refill();
    StartWatching();
    return true;
}

// Forgets the folder but leaves the rows. They stay usable until the next BeginFill, since each
// Item shares ownership of its folder.
void CIEShellListCtrl::ClearFolder() {
    parentFolder_.reset();
    folder_.reset();
    relative_.clear();
    absolute_.clear();
}

void CIEShellListCtrl::Refill() {
    // Override cursors form a stack in Qt, so each set needs its restore; a way out between the
    // two would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Fill(folder_, details_);
    QApplication::restoreOverrideCursor();
}

// Runs at the start of every fill but does its work once. Fill needs the settings for hot tracking
// and hidden items, and a later style change reads them again in event().
void CIEShellListCtrl::OnBeforeFill() {
    if (settingsRead_) return;
    settingsRead_ = true;
    ReadShellSettings();
    SyncImages();
}

void CIEShellListCtrl::SyncImages() {
    const auto& icons = ShellIcons::Get().Icons();
    // The number of icons serves as the mark of change: while it is the same, the model keeps the
    // images it has.
    if (icons.size() == imageCount_) return;
    imageCount_ = icons.size();
    Model()->SetImages(icons);
}

void CIEShellListCtrl::InitColumns() {
    const std::string headings = GetColumnHeadings();
    // A subclass can supply its own headings, but GetColumnText fills columns 0 to 3 as name,
    // size, type and modified time unless GetCustomColumnText answers first.
    InitListCtrl(headings.empty() ? kDefaultHeadings : std::string_view(headings));
}

// Deletes the old rows and splits the filter into the tokens that IncludeItem matches, so a new
// filter takes effect at the next fill. filling_ tells Fill that a fill is open: a caller can
// begin one, call Fill for several folders and end it once.
void CIEShellListCtrl::BeginFill() {
    filling_ = true;
    DeleteAllItems();
    filterTokens_.clear();
    // Only these exact texts switch the filter off. A list such as "*.*;*.h" is split and matched
    // pattern by pattern.
    filterAll_ = filter_.empty() || filter_ == "*.*" || filter_ == "*";
    if (filterAll_) return;
    std::string_view rest = filter_;
    while (!rest.empty()) {
        std::string token;
        rest = NextFilterToken(rest, token);
        // Empty pieces are skipped, so "*.cpp;;*.h" gives two patterns. A filter of separators
        // alone gives none, and then IncludeItem finds no match for anything.
        if (!token.empty()) filterTokens_.push_back(std::move(token));
    }
}

void CIEShellListCtrl::EndFill() {
    filling_ = false;
    // Sorting waits until all rows are in, so it runs once for each fill rather than for each row.
    Sort();
    AutoSizeColumns();
}

// The captions whole and in view, in either view type: the columns are made at the first
// fill, after the list was given its size.
void CIEShellListCtrl::AutoSizeColumns() {
    FitColumnsToWidth(*ReportView(), width());
}

// The captions whole and in view in a narrow pane too (the editors' explorer), rather than the
// last ones cut at its edge.
void CIEShellListCtrl::resizeEvent(QResizeEvent* event) {
    CUIODListCtrl::resizeEvent(event);
    FitColumnsToWidth(*ReportView(), event->size().width());
}

// "*.cpp;*.h" gives the token "*.cpp" and the rest "*.h"; the next call gives "*.h" and an empty
// rest, which ends the loop in BeginFill. The result is a view into the given text, which must
// outlive it.
std::string_view CIEShellListCtrl::NextFilterToken(std::string_view text, std::string& token) {
    const auto end = text.find_first_of(";,");
    token = std::string(text.substr(0, end));
    return end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
}

// Cuts at the last dot only: "archive.tar.gz" becomes "archive.tar", and a text without a dot
// comes back whole.
std::string CIEShellListCtrl::StripExtension(std::string_view text) {
    const auto dot = text.rfind('.');
    return std::string(dot == std::string_view::npos ? text : text.substr(0, dot));
}

std::string CIEShellListCtrl::SizeText(std::uint64_t bytes, const NumberSymbols& symbols) {
    // Dividing first and then adding one for a remainder cannot overflow, as adding 1023
    // beforehand could. 0 and 1024 bytes both give 1, 1025 gives 2, and 5000000 gives 4883.
    const std::uint64_t kilobytes = std::max<std::uint64_t>(1, bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0));
    std::string text = std::to_string(kilobytes);
    FormatThousands(text, symbols);
    return text + " KB";
}

// Applies the name filter first and the excluded types second, and an item must pass both. The
// details are fetched only when a test needs them, and then once for both.
bool CIEShellListCtrl::IncludeItem(const ShellFolder& folder, PidlView relative) const {
    if (filterAll_ && excludedTypes_.empty()) return true;
    std::optional<ShellItemDetails> details;
    if (!filterAll_) {
        details = folder.GetDetailsOf(relative);
        // An active filter drops folders and also items whose details cannot be read. The type
        // test below keeps an item without details.
        if (!details || details->folder) return false;
        const std::string name =
            folder.GetDisplayNameOf(relative, NameForm::kInFolder).value_or(std::string());
        const bool matches =
            std::any_of(filterTokens_.begin(), filterTokens_.end(), [&](const std::string& token) {
                // FNM_CASEFOLD ignores case. With FNM_PERIOD a wildcard does not match a leading
                // dot, so "*.txt" finds "Notes.TXT" but not ".notes.txt".
                return ::fnmatch(token.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
            });
        if (!matches) return false;
    }
    if (!excludedTypes_.empty()) {
        if (!details) details = folder.GetDetailsOf(relative);
        if (details && std::find(excludedTypes_.begin(), excludedTypes_.end(), details->typeName) !=
                           excludedTypes_.end())
            return false;
    }
    return true;
}

void CIEShellListCtrl::Fill(const std::shared_ptr<ShellFolder>& folder, bool details) {
    OnBeforeFill();
    if (!folder) return;
    InitColumns();
    SetExStyleBit(kHotTracking, !settings_.DoubleClickInWebView());
    std::uint32_t flags = kEnumFolders | kEnumNonFolders;
    if (settings_.ShowAllObjects()) flags |= kEnumIncludeHidden;
    const auto items = folder->EnumObjects(flags);
    // A failed listing returns before BeginFill has deleted any rows.
    if (!items) return;
    // Only the call that opened the fill closes it. Inside a fill begun by the caller, rows are
    // added to those already there, and sorting is left to the caller's EndFill.
    const bool began = !filling_;
    if (began) BeginFill();
    for (const Pidl& relative : *items) {
        if (!IncludeItem(*folder, relative)) continue;
        auto item = std::make_unique<Item>();
        item->folder = folder;
        item->relative = CShellPidl::CopyItemID(relative, 0);
        item->absolute = CShellPidl::ConcatPidls(absolute_, relative);
        item->attributes = folder->GetAttributesOf(relative).value_or(0);
        // There are at least four slots even when fewer columns exist. texts and made must stay
        // the same length, since GetColumnText checks an index against made alone and then uses it
        // for both.
        item->texts.assign(static_cast<std::size_t>(std::max(ColumnCount(), 4)), std::string());
        item->made.assign(item->texts.size(), false);
        const auto itemDetails = folder->GetDetailsOf(relative);
        item->icon = itemDetails ? ShellIcons::Get().IndexOf(itemDetails->iconKey) : ShellIcons::kFile;
        const int icon = item->icon;
        const std::uint32_t attributes = item->attributes;
        // The plain pointer stays valid after the moves below, because moving a unique_ptr hands
        // over the object without relocating it. The row's record then owns the Item.
        Item* raw = item.get();
        int row = 0;
        // With details the row carries only its item, and OnGetDispInfo makes the texts when
        // asked. Otherwise the texts are written into the cells now, and sorting is left to the
        // base's comparison.
        if (details) {
            row = AddItem(reinterpret_cast<std::uintptr_t>(raw), icon);
            Record(row)->SetOwnedUserData(std::move(item));
        } else {
            row = AddTextItem(icon);
            Record(row)->SetOwnedUserData(std::move(item));
            SetItemUserData(row, reinterpret_cast<std::uintptr_t>(raw));
            for (int column = 0; column < ColumnCount(); ++column)
                SetItemText(row, column, GetColumnText(*raw, column));
        }
        if ((attributes & kAttrCompressed) && settings_.ShowCompColor())
            SetCellTextColor(row, 0, QColor(0, 0, 255));
        // A row has one overlay, and sharing wins: a shared link shows 1, not 2.
        const int overlay = (attributes & kAttrShare) ? 1 : (attributes & kAttrLink) ? 2 : 0;
        if ((attributes & kAttrGhosted) || overlay != 0)
            SetItemState(row, attributes & kAttrGhosted, 0, overlay);
    }
    // Checks the icon count again after the lookups in the loop, so that icons they brought in
    // reach the model in the same fill.
    SyncImages();
    if (began) EndFill();
}

// ---- texts

std::string CIEShellListCtrl::OnGetDispInfo(int row, int column) const {
    const Item* item = RowItem(row);
    return item ? GetColumnText(*item, column) : std::string();
}

// Makes a text on first request and keeps it in the Item, whose texts and made are mutable for
// this. Kept texts live as long as the Item, so a changed setting such as hideExtensions_ shows
// only after a refill. A column beyond the slots is worked out on every call.
std::string CIEShellListCtrl::GetColumnText(const Item& item, int column) const {
    if (column < 0) return {};
    const auto index = static_cast<std::size_t>(column);
    // The flag decides, not the text, because an empty text can be a finished result, such as the
    // size of a folder.
    if (index < item.made.size() && item.made[index]) return item.texts[index];
    std::string text;
    if (!GetCustomColumnText(item, column, text)) {
        if (column == 0) {
            text = item.folder->GetDisplayNameOf(item.relative, NameForm::kNormal).value_or(std::string());
            if (hideExtensions_ && !(item.attributes & kAttrFolder)) text = StripExtension(text);
        } else if (column >= 1 && column <= 3) {
            const auto details = item.folder->GetDetailsOf(item.relative);
            if (details && column == 1 && details->size && !details->folder)
                text = SizeText(*details->size, CLocaleInfo::GetLocale().Symbols());
            else if (details && column == 2)
                text = details->typeName;
            else if (details && column == 3 && details->modified)
                text = CLocaleInfo::GetLocale().FormatFileTime(*details->modified);
        }
    }
    if (index < item.made.size()) {
        item.texts[index] = text;
        item.made[index] = true;
    }
    return text;
}

CUIODListCtrl::RowCompare CIEShellListCtrl::GetCompareFunction() const {
    if (!details_) return CUIODListCtrl::GetCompareFunction();
    return [](const CUIListCtrlData& a, const CUIListCtrlData& b, const CUIODListCtrlSortInfo& info) {
        const auto* itemA = dynamic_cast<const Item*>(a.OwnedUserData());
        const auto* itemB = dynamic_cast<const Item*>(b.OwnedUserData());
        // Rows without an item count as equal to any other. The first row's folder compares both
        // relative lists, which relies on the two rows coming from the same folder.
        if (!itemA || !itemB || !itemA->folder) return 0;
        const int result = itemA->folder->CompareIDs(info.column, itemA->relative, itemB->relative);
        return info.ascending ? result : -result;
    };
}

// ---- activation, menus and keys

bool CIEShellListCtrl::ExecuteItemVerb(int row, const char* verb) {
    const Item* item = RowItem(row);
    if (!item) return false;
    const std::string path = ItemPath(*item);
    if (path.empty()) return false;
    // Only "properties" is told apart; any other verb, or none, opens the path.
    if (verb && std::string_view(verb) == "properties") {
        ShowProperties(path);
        return true;
    }
    return launcher_.Open(path);
}

bool CIEShellListCtrl::OnDblClick(int row) {
    if (!settings_.DoubleClickInWebView()) return CUIODListCtrl::OnDblClick(row);
    ExecuteItemVerb(row, nullptr);
    return true;
}

bool CIEShellListCtrl::OnReturn(int row) {
    ExecuteItemVerb(row, nullptr);
    return true;
}

void CIEShellListCtrl::OnBackspace(int) {
    ShowMessage("Needs to be implemented", false);
}

void CIEShellListCtrl::OnProperties(int row) {
    ExecuteItemVerb(row, "properties");
}

// Fills the list again from the same folder and selects by position, not by item. With rows 4 and
// 7 selected and only 3 rows left afterwards, keep is 4 and row 2 is selected. While notify_ is
// off, a change signalled during the refill does not start the timer for another one.
void CIEShellListCtrl::OnRefresh() {
    if (!folder_) return;
    notify_ = false;
    setUpdatesEnabled(false);
    const std::vector<int> selected = SelectedRows();
    const int keep = selected.empty() ? 0 : *std::min_element(selected.begin(), selected.end());
    Refill();
    if (RowCount() > 0) {
        const int row = std::min(keep, RowCount() - 1);
        SelectItem(row);
        OnSelChanged(row);
    }
    setUpdatesEnabled(true);
    notify_ = true;
}

bool CIEShellListCtrl::CanRenameItem(int row, int column, const std::string& text) {
    if (column != 0 || row < 0) return CUIODListCtrl::CanRenameItem(row, column, text);
    const Item* item = RowItem(row);
    if (!item) return false;
    const std::string path = ItemPath(*item);
    if (path.empty()) return false;
    const CSplitPath old(path);
    // A label shown without its extension keeps the old one.
    const bool extensionShown =
        settings_.ShowExtensions() && !(hideExtensions_ && !(item->attributes & kAttrFolder));
    const std::string name = extensionShown ? text : text + old.GetExtension();
    std::string error;
    // A rename that fails without an error text stays silent.
    if (!fileOps_.Rename(path, name, &error) && !error.empty()) ShowMessage(error, true);
    return false;
}

bool CIEShellListCtrl::ShowItemMenu(int row, int column, QPoint globalPos) {
    // A negative column, meaning no particular cell, counts as the name column here. Clicks on
    // other columns or outside the rows get the base's menu.
    if (row >= 0 && column <= 0) {
        ShowSelectionContextMenu(globalPos);
        return true;
    }
    return CUIODListCtrl::ShowItemMenu(row, column, globalPos);
}

void CIEShellListCtrl::ShowSelectionContextMenu(QPoint globalPos) {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    std::vector<Pidl> items;
    const Item* last = nullptr;
    for (int row : rows)
        if (const Item* item = RowItem(row)) {
            // The lists are relative, and the menu reads them all against the last item's folder,
            // so the selected rows must share one folder.
            items.push_back(item->relative);
            last = item;
        }
    if (!last || !last->folder) return;
    CShellContextMenu handler(launcher_, fileOps_);
    if (menuFoldersSet_) {
        handler.SetApplicationDirs(applicationDirs_);
        handler.SetSendToFolder(sendTo_);
    }
    const int first = rows.front();
    // Renaming edits one label, that of the first selected row, however many are selected. The
    // handler is a local that outlives the menu, so both callbacks are still there when RunCommand
    // runs.
    handler.onRename = [this, first] { EditCell(first, 0); };
    handler.onProperties = [this](const std::string& path) { ShowProperties(path); };
    QMenu menu;
    handler.Populate(menu, *last->folder, items);
    theMenuManager().Install(this);
    theMenuManager().ConvertMenu(&menu, true);
    const int command = TrackPopupCommand(menu, globalPos);
    // The conversion and the installation are undone in reverse order before the command runs, so
    // a dialog that the command opens does not find the menu manager still attached.
    theMenuManager().ConvertMenu(&menu, false);
    theMenuManager().Uninstall();
    handler.RunCommand(command);
}

int CIEShellListCtrl::TrackPopupCommand(QMenu& menu, QPoint globalPos) {
    const QAction* chosen = menu.exec(globalPos);
    // A dismissed menu gives a null action and so 0. An action without a number in its data gives
    // 0 too, so real commands need other numbers.
    return chosen ? chosen->data().toInt() : 0;
}

void CIEShellListCtrl::ShowProperties(const std::string& path) {
    ShellPropertiesDialog dialog(path, this);
    dialog.exec();
}

void CIEShellListCtrl::ShowMessage(const std::string& text, bool error) {
    const std::string caption = QApplication::applicationDisplayName().toStdString();
    if (prompter_) {
        prompter_->Ok(text, caption, error ? ui::PromptIcon::Error : ui::PromptIcon::Information);
        return;
    }
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, this);
    box.exec();
}

// ---- drags and drops

std::uint32_t CIEShellListCtrl::GetDragEffects(const std::vector<int>& rows, QMimeData& data) {
    CCF_ShellIDList list;
    // The containing folder must come first: in a shell ID list the entries after it are read
    // relative to it.
    list.AddPidl(parentFolder_ || CShellPidl::GetItemCount(absolute_) > 0 ? absolute_
                                                                          : ShellPidl().GetEmptyPidl());
    CCF_HDROP drop;
    std::string text;
    const Item* last = nullptr;
    for (int row : rows) {
        const Item* item = RowItem(row);
        if (!item) continue;
        const std::string path = ItemPath(*item);
        // A row without a path is left out of all formats, so the text, the ID list and the file
        // list name the same items.
        if (path.empty()) continue;
        list.AddPidl(item->relative);
        drop.AddPath(path);
        text += path;
        text += '\n';
        last = item;
    }
    if (!last) return 0;
    CacheFormatObject(data, CCF_String(text), CWDClipboardData::kText);
    CacheFormatObject(data, list, CWDClipboardData::kShellIdList);
    CacheFormatObject(data, drop, CWDClipboardData::kHDrop);
    // The last usable item alone is asked for its copy, move and link abilities, and the answer
    // stands for the whole selection.
    return ShellPidl().GetCopyMoveLink(last->folder.get(), last->relative);
}

bool CIEShellListCtrl::OnDrop(CDD_OleDropTargetInfo& info) {
    if (!folder_ || !info.data) return false;
    // The target is the shown folder itself, wherever in the list the pointer is. Entering, moving
    // over and dropping resolve it the same way, so the effect shown and the drop concern one
    // folder.
    const auto [folder, pidl] = ShownTarget();
    return dragDrop_.DropOnItem(info, folder, pidl);
}

bool CIEShellListCtrl::OnDragOverHook(CDD_OleDropTargetInfo& info) {
    if (!folder_ || !info.data) return false;
    const auto [folder, pidl] = ShownTarget();
    return dragDrop_.DragOverItem(info, folder, pidl);
}

bool CIEShellListCtrl::OnDragEnter(CDD_OleDropTargetInfo& info) {
    if (!folder_ || !info.data) return false;
    const auto [folder, pidl] = ShownTarget();
    return dragDrop_.DragEnterItem(info, folder, pidl);
}

// ---- watching and messages

void CIEShellListCtrl::StartWatching() {
    watching_ = true;
    const QStringList watched = watcher_.directories();
    if (!watched.isEmpty()) watcher_.removePaths(watched);
    if (const std::string path = ShownPath(); !path.empty()) watcher_.addPath(QString::fromStdString(path));
}

void CIEShellListCtrl::StopWatching() {
    watching_ = false;
    // Without this, a change already gathered would still refresh the list after watching has
    // ended.
    changeTimer_.stop();
    const QStringList watched = watcher_.directories();
    if (!watched.isEmpty()) watcher_.removePaths(watched);
}

void CIEShellListCtrl::EnableWatching(bool enable) {
    if (enable)
        StartWatching();
    else
        StopWatching();
}

void CIEShellListCtrl::OnFolderChanged() {
    // The list is refreshed before the parent hears of it, so a parent that reads the rows in its
    // handler finds the new ones.
    if (notify_) OnRefresh();
    if (reportChanges_ && parentWidget()) {
        ListNotifyEvent changed(UWM_NOTIFY_PARENT, kNotifyListChanged,
                                reinterpret_cast<std::intptr_t>(&reportPath_));
        // sendEvent returns only after the event is handled, so the local event is good for the
        // whole call. The parent gets the address of reportPath_, not a copy.
        QCoreApplication::sendEvent(parentWidget(), &changed);
    }
}

bool CIEShellListCtrl::event(QEvent* event) {
    switch (static_cast<int>(event->type())) {
        case UWM_NOTIFY_PARENT: {
            auto* notify = dynamic_cast<ListNotifyEvent*>(event);
            if (!notify) return false;
            if (notify->wParam == kNotifySelection) {
                // The number must have been made from a CRefresh pointer, as the first cast relies
                // on exactly that type. The dynamic cast then gives null for other kinds of
                // refresh and for a zero lParam.
                const auto* refresh =
                    dynamic_cast<const CRefreshShellFolder*>(reinterpret_cast<CRefresh*>(notify->lParam));
                // Linux has no Internet folder: every notified folder is shown.
                NotifyParent(kNotifyShown, 0);
                // The parent has already been told by now. Without a record the list keeps the
                // folder it shows.
                if (refresh && refresh->Record()) ShowFolderOfRecord(*refresh->Record());
            }
            notify->answer = 1;
            return true;
        }
        case UWM_LIST_PATH:
            if (auto* query = dynamic_cast<ShellPathEvent*>(event)) {
                // The answer travels back in the event object, so the sender has to use sendEvent
                // and read path and answer afterwards.
                query->path = ShownPath();
                query->answer = 1;
            }
            return true;
        case UWM_LIST_CHANGED:
            OnFolderChanged();
            return true;
        case UWM_KEY_DELETE:
            // The key is taken here and answered with 0; the base does not see it.
            if (auto* key = dynamic_cast<ListNotifyEvent*>(event)) key->answer = 0;
            return true;
        case QEvent::StyleChange:
            // The style decides single-click activation: the settings are read again.
            if (settingsRead_) {
                ReadShellSettings();
                OnRefresh();
            }
            return CUIODListCtrl::event(event);
        default:
            return CUIODListCtrl::event(event);
    }
}

}  // namespace brisquel::controls
