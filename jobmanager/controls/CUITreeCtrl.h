#pragma once

#include <QPersistentModelIndex>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "jobmanager/controls/CRefresh.h"
#include "jobmanager/controls/CUIDragDropTree.h"
#include "jobmanager/controls/CUIListCtrlData.h"

namespace brisquel::controls {

// The tree-control base of the job manager's trees. Every item holds a record (a one-column
// CUIListCtrlData) with the caller's user data and the item's colours and font; callers
// insert, read and change items with their own user data while the tree keeps the record
// and deletes it with the item (OnDeleteItemData gets user data that the record does not
// own). The tree turns F2, F5, Shift+F10, Alt+Enter, Backspace and Delete into the
// UWM_KEY_* messages and hooks, confirms label edits through hooks, shows a context menu,
// and reports a new selection to its parent (UWM_NOTIFY_PARENT with kNotifyRefresh and a
// CRefresh) and to OnSelChanged: at once for the mouse and the program, for the keyboard
// once the key is released. Drags from the tree carry the item's text; a drag inside the
// tree moves the item with its subtree.
//
// A derived tree that needs OnDeleteItemData for its remaining items deletes them in its own
// destructor. GUI thread only.
class CUITreeCtrl : public CUIDragDropTree {
    Q_OBJECT
public:
    static constexpr std::intptr_t kNotifyRefresh = 1001;
    static constexpr int kSelectionIntervalMs = 100;
    // Custom-draw answers of OnItemPrePaint.
    static constexpr std::uint32_t kNewFont = 0x02;
    static constexpr std::uint32_t kNotifyPostPaint = 0x10;
    // Added to the tree's style at creation: buttons, lines, lines at the root, selection
    // always shown.
    static constexpr std::uint32_t kWindowStyle = 39;

    explicit CUITreeCtrl(QWidget* parent = nullptr, bool dragAndDrop = true);
    ~CUITreeCtrl() override;

    // Hooks, in the order of the base's table.
    // Refreshes the selected item; false when nothing is selected.
    virtual bool RefreshSelected();
    virtual void InitImageList();
    // Image 0 means the closed-folder image, selected image 0 the image; a non-zero
    // children count shows the item's expand button before it has children.
    virtual QStandardItem* InsertItem(QStandardItem* parent, const QString& text, std::uintptr_t userData,
                                      TreeInsertAfter after = TreeInsertAfter::Last(), int image = 0,
                                      int selectedImage = 0, int children = 0);
    virtual void OnDeleteItemData(std::uintptr_t userData);
    virtual std::unique_ptr<CUIListCtrlData> NewItemRecord(std::uintptr_t userData, QStandardItem* parent);
    virtual CUIListCtrlData* GetItemRecord(QStandardItem* item) const;
    virtual std::uint32_t OnItemPostPaint(const QStyleOptionViewItem& option, QStandardItem* item);
    virtual std::uint32_t OnItemPrePaint(QStyleOptionViewItem& option, QStandardItem* item);
    // True cancels the edit.
    virtual bool OnBeginLabelEdit(QStandardItem* item, const QString& text);
    // True accepts the new label.
    virtual bool OnEndLabelEdit(QStandardItem* item, const QString& text);
    // The item under the cursor when the cursor is on it; the cursor point (viewport).
    virtual QStandardItem* HitTestCursor(QPoint* point);
    virtual int GetPopupMenu() const { return popupMenu_; }
    virtual QWidget* GetPopupOwner() const { return popupOwner_; }
    virtual bool OnExpanding(QStandardItem* item);
    virtual bool OnCollapsing(QStandardItem* item);
    virtual std::intptr_t NotifyParent(std::intptr_t wParam, std::intptr_t lParam);
    virtual int GetClosedFolderIcon() const { return 212; }
    virtual int GetOpenFolderIcon() const { return 0; }
    virtual void OnItemActivate(QStandardItem* item);
    virtual void NotifyRefresh(QStandardItem* item, std::uintptr_t userData);
    virtual std::unique_ptr<CRefresh> NewRefresh(QStandardItem* item, std::uintptr_t userData);
    virtual bool OnDropItem(CDD_OleDropTargetInfo& info);
    virtual bool CanDrop(CDD_OleDropTargetInfo& info);
    virtual bool OnDragEnterItem(CDD_OleDropTargetInfo& info);
    virtual bool OnDragLeaveItem(CDD_OleDropTargetInfo& info);
    // Puts the dragged item's text on the data and allows copy, move and link.
    virtual std::uint32_t OnBeginDragData(const TreeDragStart& start, QMimeData& data);
    virtual void OnItemHook(QStandardItem* item);
    virtual void ShowContextMenu(QStandardItem* item, QPoint globalPos);
    virtual void OnProperties(QStandardItem* item);
    virtual void OnRefresh();
    virtual void OnBackspace(QStandardItem* item);
    // The selection changed (see the class comment); the base does nothing.
    virtual void OnSelChanged(QStandardItem* item, std::uintptr_t userData);

    void SetPopupMenu(int menuId) { popupMenu_ = menuId; }
    void SetPopupOwner(QWidget* owner) { popupOwner_ = owner; }
    std::uintptr_t GetItemData(QStandardItem* item) const;
    void SetItemData(QStandardItem* item, std::uintptr_t userData);
    void SetItemTextColor(QStandardItem* item, const QColor& colour);
    void ResetItemTextColor(QStandardItem* item);
    // Deletes the selected item and selects its next sibling, else its previous one; false
    // (nothing done) while a label is edited.
    bool DeleteSelectedItem();
    bool LabelEditing() const { return labelEditing_; }
    int ClosedFolderImage() const { return closedFolderImage_; }
    int OpenFolderImage() const { return openFolderImage_; }

    QStandardItem* InsertTreeItem(QStandardItem* parent, const TreeItemFields& fields,
                                  TreeInsertAfter after) override;
    TreeItemFields GetTreeItem(QStandardItem* item) const override;

protected:
    // The popup of menu `menuId` whose commands go to `owner`; the base knows no menus.
    virtual std::unique_ptr<QMenu> LoadPopupMenu(int menuId, QWidget* owner);
    // An icon of the program's resources; the base has none.
    virtual QIcon LoadIcon(int resourceId);
    virtual void TrackPopup(QMenu& menu, QPoint globalPos);
    virtual void ShowMessage(const QString& text);

    void PrepareItemOption(QStyleOptionViewItem& option, QStandardItem* item) override;
    void FinishItemPaint(const QStyleOptionViewItem& option, QStandardItem* item) override;
    void CommitLabel(QStandardItem* item, const QString& text) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class Cause { kUnknown, kMouse, kKeyboard };
    void EnsureCreated();
    void ForgetRecords(const QModelIndex& parent, int first, int last);
    bool HandleKey(QKeyEvent* key);
    std::intptr_t HandleKeyMessage(int type);
    void OnSelectionTimer();
    void SettleSelection();
    void SelectionNotify(QStandardItem* item);

    std::unordered_map<const QStandardItem*, std::unique_ptr<CUIListCtrlData>> records_;
    QMetaObject::Connection removing_;
    QMetaObject::Connection resetting_;
    bool created_ = false;
    bool labelEditing_ = false;
    int closedFolderImage_ = 0;
    int openFolderImage_ = 0;
    int lastKey_ = 0;
    bool keyHeld_ = false;
    Cause cause_ = Cause::kUnknown;
    QPersistentModelIndex pendingSelection_;
    QTimer selectionTimer_;
    std::uint32_t paintResult_ = 0;
    int popupMenu_ = 0;
    QPointer<QWidget> popupOwner_;
};

}  // namespace brisquel::controls
