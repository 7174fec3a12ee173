#pragma once

#include <QImage>
#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "jobmanager/controls/CUITreeCtrl.h"
#include "jobmanager/projects/DataTree.h"

namespace brisquel::ui {
class Prompter;
}
namespace brisquel::jobmanager {
class CProcessing;
}

namespace brisquel::editors {

class CFileListCtrl;
class CSpaceUsedCtrl;

// The "Project" tree of the data editors: the disc's folders under one root ("My Disc"),
// a view of the project's DataTree, which it owns and changes only through the tree's
// operations. Files and folders dropped or pasted onto it are added with everything below
// them, counted in whole 2048-byte sectors; the space bar shows the total (plus an extra
// amount the tree does not hold). Each widget item carries its DataTree id.
//
// Adding a folder walks it with an explicit stack and lstat: links to folders are not
// followed, FIFOs, sockets and devices are skipped, names with a line break are refused.
// A walk that lasts shows the processing window after 2 s (by the injected clock), feeds it
// the folder being read and stops on its Cancel, keeping what was added.
//
// Emits ProjectChanged when the project changed and ProjectSelect when the selection did.
// GUI thread only.
class CFileTreeCtrl : public controls::CUITreeCtrl {
    Q_OBJECT
public:
    static constexpr std::uint64_t kSectorBytes = 2048;
    static constexpr std::uint64_t kLargestIsoFile = 2147483647;
    static constexpr std::uint64_t kProcessingDelayMs = 2000;

    explicit CFileTreeCtrl(QWidget* parent = nullptr);
    ~CFileTreeCtrl() override;

    jobmanager::DataTree& Project() { return project_; }
    const jobmanager::DataTree& Project() const { return project_; }
    // Rebuilds the items from the project (after it was read from a file).
    void Reload();

    void SetPrompter(ui::Prompter* prompter) { prompter_ = prompter; }
    void SetClock(Clock* clock) { clock_ = clock; }
    // Called once per folder of a walk, after the processing window was shown or fed and
    // before Cancel is looked at (tests move the clock and press Cancel here).
    void SetFolderStepHook(std::function<void(jobmanager::CProcessing&)> hook) {
        folderStep_ = std::move(hook);
    }

    void SetSpaceCtrl(CSpaceUsedCtrl* bar);
    // Also fills the list with the selected folder's children at once.
    void SetList(CFileListCtrl* list);
    CFileListCtrl* List() const { return list_; }
    // The picture shown centred behind the items; false for an unknown picture.
    bool SetBackgroundImage(int bitmapId);
    const QImage& BackgroundImage() const { return background_; }

    void SetExtra(std::uint64_t bytes) { extra_ = bytes; }
    std::uint64_t Extra() const { return extra_; }
    std::uint64_t Total() const { return project_.TotalBytes(); }
    void UpdateSpaceBar();

    // Size rounded up to whole 2048-byte sectors; folders and what cannot be read count 0.
    static std::uint64_t GetFileSize(const std::filesystem::path& path);

    QStandardItem* Root() const { return root_; }
    // The project item behind a tree item (none for none).
    std::optional<jobmanager::DataTree::ItemId> ItemId(QStandardItem* item) const;
    const jobmanager::DataTree::Item* ItemRecord(QStandardItem* item) const;
    bool IsFileItem(QStandardItem* item) const;
    QStandardItem* FindItem(jobmanager::DataTree::ItemId id) const;

    // Adds a dropped or pasted path to `target` (none: the root; a file: its folder).
    void OnDropFile(QStandardItem* target, const std::string& path) override;
    // Adds a path to the selected item, or to the root when nothing is selected.
    void AddPathToSelection(const std::string& path);
    bool ChildExists(QStandardItem* parent, const std::string& text) const;
    // A new folder after the parent's last child; none when the name is refused.
    QStandardItem* AddFolderItem(QStandardItem* parent, const std::string& name);
    bool RenameItem(QStandardItem* item, const std::string& text);
    // Deletes the item with everything below it; never the root.
    bool DeleteTreeItem(QStandardItem* item);

    void FillList();
    void RenameSelection();
    void Paste();
    void OnCommand(int command);
    void UpdateMenuItem(QAction& action) const;
    static bool ClipboardHasFiles();
    // The context menu as a right click shows it (commands as the actions' data).
    std::unique_ptr<QMenu> ContextMenu() { return LoadPopupMenu(GetPopupMenu(), this); }

    void OnDeleteItemData(std::uintptr_t userData) override;
    bool OnEndLabelEdit(QStandardItem* item, const QString& text) override;
    void OnSelChanged(QStandardItem* item, std::uintptr_t userData) override;
    bool MoveItem(QStandardItem* item, QStandardItem* newParent) override;
    void InitImageList() override;

signals:
    void ProjectChanged();
    void ProjectSelect(int selected);

protected:
    std::unique_ptr<QMenu> LoadPopupMenu(int menuId, QWidget* owner) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Walk;
    std::optional<jobmanager::DataTree::ItemId> AddEntry(jobmanager::DataTree::ItemId parent,
                                                         const std::string& name,
                                                         const std::filesystem::path& path, bool folder);
    void WalkFolder(jobmanager::DataTree::ItemId folder, const std::filesystem::path& path, Walk& walk);
    QStandardItem* MirrorSubtree(QStandardItem* parent, jobmanager::DataTree::ItemId id);
    void OrderChildren(QStandardItem* item);
    int ImageFor(const jobmanager::DataTree::Item& item, bool open) const;
    void Message(const std::string& text);

    jobmanager::DataTree project_;
    QStandardItem* root_ = nullptr;
    QPointer<CSpaceUsedCtrl> spaceBar_;
    QPointer<CFileListCtrl> list_;
    std::uint64_t extra_ = 0;
    QImage background_;
    ui::Prompter* prompter_ = nullptr;
    Clock* clock_;
    std::function<void(jobmanager::CProcessing&)> folderStep_;
    bool mirroring_ = false;
    std::size_t imageCount_ = 0;
};

}  // namespace brisquel::editors
