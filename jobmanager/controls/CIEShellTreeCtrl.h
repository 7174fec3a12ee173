#pragma once

#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <string>

#include "jobmanager/controls/CIEFolderTreeCtrl.h"
#include "jobmanager/controls/CIEShellDragDrop.h"
#include "jobmanager/controls/FileOps.h"
#include "jobmanager/controls/Launcher.h"
#include "jobmanager/controls/ShellMessages.h"

namespace brisquel::ui {
class Prompter;
}

namespace brisquel::controls {

class CShellContextMenu;

// The "Explorer" folder tree: the folder tree with the shell's context menu and properties,
// renaming and moving folders (FileOps), drops onto folders (CIEShellDragDrop), drags that
// carry the folder, selection by path or identifier list, and the selection notification
// to its owner (UWM_NOTIFY_PARENT kNotifySelection with a CRefreshShellFolder, to the notify
// window when set, else the parent; UWM_SELECTED_PIDL posted to the second window).
//
// Change watching runs on the GUI thread: one QFileSystemWatcher watches the file-system
// folders of the expanded items; changes are gathered by a single-shot timer into one
// merging refresh (then kNotifyTreeChanged with the root path when report-changes is set).
//
// Messages (ShellMessages.h): UWM_SELECT_PATH selects a folder by path level by level ("%s
// was not found" when a level is missing; an unparsable path answers 0 silently),
// UWM_SELECT_PIDL, UWM_TREE_CHANGED; the Delete key does nothing. Messages to the user go
// through the prompter when one is set. GUI thread only.
class CIEShellTreeCtrl : public CIEFolderTreeCtrl {
    Q_OBJECT
public:
    static constexpr int kChangeDelayMs = 200;

    explicit CIEShellTreeCtrl(QWidget* parent = nullptr, std::shared_ptr<ShellFolder> desktop = nullptr);
    ~CIEShellTreeCtrl() override;

    void SetPrompter(ui::Prompter* prompter);
    void SetNotifyWindow(QWidget* window) { notifyWindow_ = window; }
    void SetSecondWindow(QWidget* window) { secondWindow_ = window; }
    void SetReportChanges(bool report) { reportChanges_ = report; }
    bool NotifyFlag() const { return notify_; }
    Launcher& GetLauncher() { return launcher_; }
    FileOps& GetFileOps() { return fileOps_; }
    CIEShellDragDrop& DragDrop() { return dragDrop_; }
    // The context menu's desktop-entry folders and Send To folder (tests point them away).
    void SetMenuFolders(std::vector<std::filesystem::path> applicationDirs, std::filesystem::path sendTo);
    const QFileSystemWatcher& Watcher() const { return watcher_; }

    virtual void SelectParentItem(QStandardItem* item = nullptr);
    // "properties" shows the properties dialog, none (or "open") opens the item.
    virtual bool ExecuteItemVerb(QStandardItem* item, const char* verb);
    virtual void EnableWatching(bool enable);
    virtual bool PopulateFromPath(const std::string& path) { return PopulateTree(path, kCsidlDesktop); }
    virtual bool GetItemNames(QStandardItem* item, std::string& name, std::string& fileName) const;
    virtual QStandardItem* SelectPidl(const Pidl* absolute, bool notify);
    virtual QStandardItem* ExpandPidl(PidlView absolute);
    virtual QStandardItem* ExpandDrivesFor(PidlView absolute);
    virtual void PostSelection(const ShellItemData& record);
    virtual void StopWatching();
    virtual void StartWatching();
    virtual QStandardItem* FindItemByPidl(QStandardItem* parent, PidlView absolute) const;
    virtual QStandardItem* FindSiblingByText(QStandardItem* first, const QString& text) const;
    virtual int DeleteChildren(QStandardItem* item);
    virtual bool MoveFolder(QStandardItem* source, QStandardItem* target);
    // Selects a folder by path; 0 when the path cannot be parsed.
    std::intptr_t SelectPath(const std::string& path);

    // Hooks of the bases.
    bool MoveItem(QStandardItem* item, QStandardItem* newParent) override;
    bool OnEndLabelEdit(QStandardItem* item, const QString& text) override;
    bool OnExpanding(QStandardItem* item) override;
    bool OnCollapsing(QStandardItem* item) override;
    std::intptr_t NotifyParent(std::intptr_t wParam, std::intptr_t lParam) override;
    std::unique_ptr<CRefresh> NewRefresh(QStandardItem* item, std::uintptr_t userData) override;
    bool OnDropItem(CDD_OleDropTargetInfo& info) override;
    bool CanDrop(CDD_OleDropTargetInfo& info) override;
    bool OnDragEnterItem(CDD_OleDropTargetInfo& info) override;
    bool OnDragLeaveItem(CDD_OleDropTargetInfo&) override { return false; }
    std::uint32_t OnBeginDragData(const TreeDragStart& start, QMimeData& data) override;
    void ShowContextMenu(QStandardItem* item, QPoint globalPos) override;
    void OnProperties(QStandardItem* item) override;
    void OnRefresh() override;
    void OnBackspace(QStandardItem* item) override;

protected:
    bool event(QEvent* event) override;
    void ShowMessage(const QString& text) override;
    void OnChildrenListed(QStandardItem* item) override;
    // Shows the properties of a path (a dialog; tests record it).
    virtual void ShowProperties(const std::string& path);
    void ShowError(const std::string& text);

private:
    void UpdateWatches();
    void OnFolderChanged();

    FileOps fileOps_;
    Launcher launcher_;
    CIEShellDragDrop dragDrop_;
    ui::Prompter* prompter_ = nullptr;
    bool notify_ = true;
    bool reportChanges_ = false;
    bool watching_ = true;
    QPointer<QWidget> notifyWindow_;
    QPointer<QWidget> secondWindow_;
    std::vector<std::filesystem::path> applicationDirs_;
    std::filesystem::path sendTo_;
    bool menuFoldersSet_ = false;
    QFileSystemWatcher watcher_;
    QTimer changeTimer_;
};

}  // namespace brisquel::controls
