/*
 * Turns dropped paths into list rows or callback calls. The base's per-file OnDropFile and the
 * batch call DropFiles both end in DropOne, which resolves a link, checks the kind against the
 * flags and passes on what is left. Flags, extension and callback are set together by SetDropMode
 * and read for each path, so a change counts from the next path on.
 */
#include "jobmanager/editors/CFileDropListCtrl.h"

#include <sys/stat.h>
#include <QString>
#include <filesystem>

namespace brisquel::editors {

namespace fs = std::filesystem;

CFileDropListCtrl::CFileDropListCtrl(QWidget* parent) : controls::CUIODListCtrl(parent) {}

bool CFileDropListCtrl::SetDropMode(std::uint32_t flags, std::string filterExtension, DropCallback callback) {
    if ((flags & kUseCallback) && !callback) return false;
    flags_ = flags;
    filterExtension_ = std::move(filterExtension);
    callback_ = std::move(callback);
    return true;
}

int CFileDropListCtrl::AddPath(const std::string& path) {
    std::vector<std::string> texts;
    for (int row = 0; row < RowCount(); ++row) {
        texts.push_back(GetItemText(row, 0));
        // This return comes before the rows are deleted, so a refused path leaves the list
        // untouched. The comparison is by exact text, letter case included.
        if (!(flags_ & kAllowDuplicates) && texts.back() == path) return -1;
    }
    // The model only appends: the rows are laid again with the new one first.
    DeleteAllItems();
    texts.insert(texts.begin(), path);
    for (const std::string& text : texts) SetItemText(AddTextItem(), 0, text);
    return 0;
}

std::string CFileDropListCtrl::ResolveShortcut(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    if (!fs::is_symlink(fs::path(path), ec)) return {};
    fs::path target = fs::read_symlink(fs::path(path), ec);
    if (ec) return {};
    // A link /a/b/link that holds ../c gives /a/b/../c here and /a/c once normalised. One level is
    // read; a further link behind it is followed by the stat in DropOne.
    if (target.is_relative()) target = fs::path(path).parent_path() / target;
    return target.lexically_normal().string();
}

void CFileDropListCtrl::OnDropFile(int, const std::string& path) {
    // The index runs on from file to file until OnDrop sets it back to 0 for the next drop.
    DropOne(dropIndex_++, path);
}

bool CFileDropListCtrl::OnDrop(controls::CDD_OleDropTargetInfo&) {
    // The base hands the files of a drop over one by one before this end of the drop.
    dropIndex_ = 0;
    return false;
}

void CFileDropListCtrl::DropFiles(const std::vector<std::string>& paths) {
    for (std::size_t index = 0; index < paths.size(); ++index) DropOne(static_cast<int>(index), paths[index]);
}

void CFileDropListCtrl::DropOne(int index, std::string path) {
    if (std::string target = ResolveShortcut(path); !target.empty()) path = std::move(target);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return;
    int kind = 0;
    if ((flags_ & kAcceptFolders) && S_ISDIR(status.st_mode)) {
        kind = kFolder;
    } else if ((flags_ & kAcceptFiles) && S_ISREG(status.st_mode)) {
        if (flags_ & kFilterExtension) {
            // The extension includes its dot, so the filter has to be given as ".txt", which then
            // also lets "A.TXT" through.
            const QString extension = QString::fromStdString(fs::path(path).extension().string());
            if (extension.compare(QString::fromStdString(filterExtension_), Qt::CaseInsensitive) != 0) return;
        }
        kind = kFile;
    }
    if (kind == 0) return;
    if (flags_ & kUseCallback) {
        if (callback_) callback_(*this, index, path, kind);
        return;
    }
    AddPath(path);
}

std::unique_ptr<QMenu> CFileDropListCtrl::LoadMenu(int) {
    return nullptr;
}

void CFileDropListCtrl::ShowContextMenu(QPoint globalPos) {
    if (menuId_ < 0) return;
    if (std::unique_ptr<QMenu> menu = LoadMenu(menuId_)) TrackPopup(*menu, globalPos);
}

}  // namespace brisquel::editors
