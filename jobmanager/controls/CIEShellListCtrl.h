#pragma once

#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jobmanager/controls/CIEShellDragDrop.h"
#include "jobmanager/controls/CShellSettings.h"
#include "jobmanager/controls/CUIODListCtrl.h"
#include "jobmanager/controls/FileOps.h"
#include "jobmanager/controls/Launcher.h"
#include "jobmanager/controls/ShellMessages.h"
#include "jobmanager/controls/ValueTexts.h"

namespace brisquel::ui {
class Prompter;
}

namespace brisquel::controls {

// The "Explorer" file list: the folders and files of one shell folder in the columns
// "Name|Size|Type|Modified", texts made on demand and kept per row, the namespace's icons,
// cut (ghosted) rows, overlays for shared items and links, blue names of compressed items.
// Sizes show in KB rounded up (at least 1); folders have none. A file filter (patterns
// split at ";" or ",") lists only the matching files, "*.*" and "*" everything; excluded
// type names leave those files out. Enter and activation open the item through the
// Launcher; the selection's context menu, properties (Alt+Enter), renames through FileOps
// (the label itself is always rejected; the refresh shows the result), drags of the
// selection in the drag formats, and drops into the shown folder.
//
// One QFileSystemWatcher watches the shown folder on the GUI thread; changes are gathered by
// a single-shot timer into one refresh that keeps the selected index (then
// kNotifyListChanged with the report path when report-changes is set).
//
// Messages (ShellMessages.h): UWM_NOTIFY_PARENT kNotifySelection (a tree's selection; answers
// the parent kNotifyShown with 0 and shows the folder), UWM_LIST_PATH, UWM_LIST_CHANGED; the
// Delete key does nothing. GUI thread only.
class CIEShellListCtrl : public CUIODListCtrl {
    Q_OBJECT
public:
    static constexpr int kChangeDelayMs = 200;
    static constexpr std::string_view kDefaultHeadings = "Name|Size|Type|Modified";

    // The row's item: its folder, lists, attributes and the texts made for it so far.
    struct Item : RowObject {
        std::shared_ptr<ShellFolder> folder;
        Pidl relative;
        Pidl absolute;
        std::uint32_t attributes = 0;
        mutable std::vector<std::string> texts;
        mutable std::vector<bool> made;
        mutable int icon = -1;
    };

    explicit CIEShellListCtrl(QWidget* parent = nullptr, std::shared_ptr<ShellFolder> desktop = nullptr);
    ~CIEShellListCtrl() override;

    void SetPrompter(ui::Prompter* prompter);
    // Patterns separated by ";" or ","; empty, "*.*" or "*" show everything.
    void SetFilter(std::string filter) { filter_ = std::move(filter); }
    // Type names (as the Type column shows them) whose files are left out.
    void SetExcludedTypes(std::vector<std::string> types) { excludedTypes_ = std::move(types); }
    void SetHideExtensions(bool hide) { hideExtensions_ = hide; }
    void SetReportChanges(bool report, std::string path = {}) {
        reportChanges_ = report;
        reportPath_ = std::move(path);
    }
    Launcher& GetLauncher() { return launcher_; }
    FileOps& GetFileOps() { return fileOps_; }
    CShellPidl& ShellPidl() { return dragDrop_.ShellPidl(); }
    CShellSettings& Settings() { return settings_; }
    const QFileSystemWatcher& Watcher() const { return watcher_; }
    const Item* RowItem(int row) const;
    // The shown folder's file-system path; empty without one.
    std::string ShownPath() const;
    // The context menu's desktop-entry folders and Send To folder (tests point them away).
    void SetMenuFolders(std::vector<std::filesystem::path> applicationDirs, std::filesystem::path sendTo);

    virtual void ShowSelectionContextMenu(QPoint globalPos);
    // "properties" shows the properties, none (or "open") opens the row's item.
    virtual bool ExecuteItemVerb(int row, const char* verb);
    virtual void EnableWatching(bool enable);
    virtual bool ShowFolderOfRecord(const ShellItemData& record);
    virtual bool ShowFolderOfPath(const std::string& path, bool details = true);
    virtual bool ShowFolder(const ShellItemData& record, std::shared_ptr<ShellFolder> folder, bool details);
    virtual void BeginFill();
    virtual void EndFill();
    virtual void StopWatching();
    virtual void Refill();
    virtual void AutoSizeColumns();
    static std::string StripExtension(std::string_view text);
    virtual void InitColumns();
    virtual std::string GetColumnHeadings() const { return {}; }
    virtual void Fill(const std::shared_ptr<ShellFolder>& folder, bool details);
    virtual void ReadShellSettings() { settings_.GetSettings(); }
    virtual bool IncludeItem(const ShellFolder& folder, PidlView relative) const;
    virtual bool GetCustomColumnText(const Item&, int, std::string&) const { return false; }
    virtual std::string GetColumnText(const Item& item, int column) const;
    virtual void StartWatching();
    virtual void ClearFolder();
    // The token up to the next ";" or ","; returns the rest after the separator.
    static std::string_view NextFilterToken(std::string_view text, std::string& token);
    // "%s KB" of a size: kilobytes rounded up, at least 1, grouped in thousands.
    static std::string SizeText(std::uint64_t bytes, const NumberSymbols& symbols);

    // Hooks of the base.
    void OnBeforeFill() override;
    RowCompare GetCompareFunction() const override;
    std::string OnGetDispInfo(int row, int column) const override;
    bool OnDblClick(int row) override;
    bool OnReturn(int row) override;
    void OnRefresh() override;
    void OnBackspace(int row) override;
    void OnProperties(int row) override;
    bool CanRenameItem(int row, int column, const std::string& text) override;
    bool OnDrop(CDD_OleDropTargetInfo& info) override;
    bool OnDragOverHook(CDD_OleDropTargetInfo& info) override;
    bool OnDragEnter(CDD_OleDropTargetInfo& info) override;
    bool OnDragLeave(CDD_OleDropTargetInfo&) override { return false; }
    std::uint32_t GetDragEffects(const std::vector<int>& rows, QMimeData& data) override;
    bool ShowItemMenu(int row, int column, QPoint globalPos) override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Shows the properties of a path and a message (tests record both).
    virtual void ShowProperties(const std::string& path);
    virtual void ShowMessage(const std::string& text, bool error);
    // Shows a popup menu and returns the chosen command (0 none).
    virtual int TrackPopupCommand(QMenu& menu, QPoint globalPos);

private:
    void SyncImages();
    void OnFolderChanged();
    // The shown folder as its parent knows it (the desktop and the absolute list at the top).
    std::pair<const ShellFolder*, PidlView> ShownTarget() const;
    std::string ItemPath(const Item& item) const;

    FileOps fileOps_;
    Launcher launcher_;
    CIEShellDragDrop dragDrop_;
    CShellSettings settings_;
    ui::Prompter* prompter_ = nullptr;
    std::shared_ptr<ShellFolder> parentFolder_;
    std::shared_ptr<ShellFolder> folder_;
    Pidl relative_;
    Pidl absolute_;
    bool details_ = true;
    std::string filter_;
    std::vector<std::string> filterTokens_;
    bool filterAll_ = true;
    std::vector<std::string> excludedTypes_;
    bool hideExtensions_ = false;
    bool reportChanges_ = false;
    std::string reportPath_;
    bool notify_ = true;
    bool filling_ = false;
    bool settingsRead_ = false;
    bool watching_ = true;
    std::size_t imageCount_ = 0;
    std::vector<std::filesystem::path> applicationDirs_;
    std::filesystem::path sendTo_;
    bool menuFoldersSet_ = false;
    QFileSystemWatcher watcher_;
    QTimer changeTimer_;
};

}  // namespace brisquel::controls
