#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "jobmanager/controls/CShellPidl.h"
#include "jobmanager/controls/CShellSettings.h"
#include "jobmanager/controls/CUITreeCtrl.h"

namespace brisquel::controls {

// The folder tree of a shell namespace: folders only, from a root (the desktop, a special
// folder or a path) down, populated on first expansion, sorted folders-first by name, with
// the namespace's icons, blue names for compressed folders, ghosted (cut) hidden ones and
// overlays for shared folders and links. A refresh merges: expanded folders are listed
// again, children that stay keep their items, gone ones are deleted and new ones added in
// order; collapsed folders are not listed, only their expand button is brought up to date.
// Each item's data is its ShellItemData (owned by the tree). GUI thread only.
class CIEFolderTreeCtrl : public CUITreeCtrl {
    Q_OBJECT
public:
    // Item roles the tree keeps besides the base's.
    enum Role : int {
        kCutRole = CTreeItemModel::kChildrenRole + 16,  // bool
        kOverlayRole,                                   // int: 0 none, 1 shared, 2 link
        kPopulatedRole,                                 // bool: children were listed
        kRankRole,                                      // int: sort position
    };

    // Without a desktop folder the tree shows the file system's namespace.
    explicit CIEFolderTreeCtrl(QWidget* parent = nullptr, std::shared_ptr<ShellFolder> desktop = nullptr);
    ~CIEFolderTreeCtrl() override;

    ShellItemData* GetItemShellData(QStandardItem* item) const;
    virtual const Pidl* GetItemPidl(QStandardItem* item) const;
    // The item's file-system path (the selected item's for none); empty without one.
    virtual std::string GetItemPath(QStandardItem* item = nullptr) const;
    virtual void SortChildren(QStandardItem* item, const ShellFolder& folder);
    // The folder the item itself is; the desktop when it cannot be bound; null without record.
    virtual std::shared_ptr<ShellFolder> GetItemFolder(QStandardItem* item) const;
    virtual QStandardItem* AddPathItem(QStandardItem* parent, const std::string& path);
    virtual QStandardItem* AddItem(QStandardItem* parent, PidlView relative,
                                   const std::shared_ptr<ShellFolder>& folder);
    // Populates from a path (`special` 0) or a special folder (SpecialFolder numbers).
    virtual bool PopulateTree(const std::string& path, int special = kCsidlDesktop);
    virtual bool PopulateChildren(QStandardItem* item, const std::shared_ptr<ShellFolder>& folder);
    virtual void UpdateChildrenFlag(QStandardItem* item);
    virtual void RefreshItem(QStandardItem* item);
    virtual void SetItemAttributes(QStandardItem* item, const ShellFolder& folder, PidlView relative);
    virtual int ShowLeafMessage(QStandardItem* item);

    // Merges the whole tree with the namespace (under the wait cursor).
    void Refresh();
    const std::string& RootPath() const { return rootPath_; }
    CShellPidl& ShellPidl() { return pidl_; }
    CShellSettings& Settings() { return settings_; }
    // The folder and list through which the namespace knows an item: the containing folder
    // and the relative list, or the desktop and the absolute list for the root.
    std::pair<const ShellFolder*, PidlView> ItemTarget(const ShellItemData& record) const;
    // The absolute list of a special folder; null when the namespace has none.
    Pidl SpecialFolderPidl(int special) const;

    void InitImageList() override;
    void OnDeleteItemData(std::uintptr_t userData) override;
    bool OnExpanding(QStandardItem* item) override;
    void OnRefresh() override;

protected:
    std::uint32_t OnItemPrePaint(QStyleOptionViewItem& option, QStandardItem* item) override;
    bool event(QEvent* event) override;
    // Draws the item's overlay emblem over its icon.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    // Brings the tree's image list up to the namespace's icons.
    void SyncImageList();
    // Called after children were listed or merged (the shell tree watches them).
    virtual void OnChildrenListed(QStandardItem*) {}

private:
    CShellPidl pidl_;
    std::string rootPath_;
    bool imageListSet_ = false;
    std::size_t imageCount_ = 0;
    CShellSettings settings_;
    std::unordered_map<std::uintptr_t, std::unique_ptr<ShellItemData>> records_;
};

}  // namespace brisquel::controls
