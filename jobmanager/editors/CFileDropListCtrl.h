#pragma once

#include <QMenu>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobmanager/controls/CUIODListCtrl.h"

namespace brisquel::editors {

// A report list that takes files and folders dropped from a file manager. Each dropped path
// is resolved when it is a symbolic link, checked against the drop flags and then either
// added as a row (AddPath) or handed to the drop callback. Paths that do not exist or are of
// a kind the flags exclude are skipped without a message. GUI thread only.
class CFileDropListCtrl : public controls::CUIODListCtrl {
    Q_OBJECT
public:
    enum DropFlags : std::uint32_t {
        kAcceptFiles = 0x01,
        kAcceptFolders = 0x02,
        kAllowDuplicates = 0x04,
        kFilterExtension = 0x10,
        kUseCallback = 0x20,
    };
    enum PathKind : int { kFolder = 0x40, kFile = 0x80 };
    // (list, index of the dropped file, path, kind) → ignored result.
    using DropCallback = std::function<int(CFileDropListCtrl&, int, const std::string&, int)>;

    explicit CFileDropListCtrl(QWidget* parent = nullptr);

    // False, and nothing changed, for kUseCallback without a callback.
    bool SetDropMode(std::uint32_t flags, std::string filterExtension = {}, DropCallback callback = nullptr);
    std::uint32_t DropMode() const { return flags_; }
    void SetMenu(int menuId) { menuId_ = menuId; }
    int Menu() const { return menuId_; }

    // A new row at the top for the path; -1 when a row already has that text and duplicates
    // are not allowed.
    virtual int AddPath(const std::string& path);
    // The target of a symbolic link (made absolute against the link's folder); empty for
    // anything else.
    static std::string ResolveShortcut(const std::string& path);
    // Handles a drop of these paths as the window does.
    void DropFiles(const std::vector<std::string>& paths);
    // Shows the context menu at a screen point, when the list has one.
    void ShowContextMenu(QPoint globalPos);

    void OnDropFile(int row, const std::string& path) override;
    bool OnDrop(controls::CDD_OleDropTargetInfo& info) override;

protected:
    // The popup of the list's menu; derived lists build theirs.
    virtual std::unique_ptr<QMenu> LoadMenu(int menuId);

private:
    void DropOne(int index, std::string path);

    int menuId_ = -1;
    std::uint32_t flags_ = kAcceptFiles | kAcceptFolders;
    std::string filterExtension_;
    DropCallback callback_;
    int dropIndex_ = 0;
};

}  // namespace brisquel::editors
