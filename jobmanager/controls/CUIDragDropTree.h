#pragma once

#include <QIcon>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jobmanager/controls/CDD_OleDropTargetInfo.h"
#include "jobmanager/controls/CTreeItemModel.h"
#include "jobmanager/controls/ListMessages.h"
#include "jobmanager/controls/TreeMessages.h"

class QLabel;

namespace brisquel::controls {

class CUI_TreeDropTarget;

// The tree base with drag and drop. A drag that starts on an item (not the first root item)
// asks UWM_DD_BEGINDRAG of the tree and then of its parent for the allowed effects; with
// some it runs as a Qt drag carrying the data the handler put on it, without any as an
// internal drag: the item's picture follows the cursor, the mouse is grabbed, every move
// asks UWM_DD_DRAGOVER (no data) for the item under the cursor, and a button release drops
// through the drop menu (Escape or a lost grab cancels). Drags over the tree are relayed
// as UWM_DD_* messages (CUI_TreeDropTarget). While a drag is near the top or bottom edge a
// 75 ms timer scrolls the tree.
//
// Every drag message goes to the tree first and, when the tree does not handle it (event()
// answers false), to its parent. The items live in the tree's own CTreeItemModel and are
// addressed by their QStandardItem. GUI thread only.
class CUIDragDropTree : public QTreeView {
    Q_OBJECT
public:
    enum ScrollDirection : int { kSlowUp = 0, kSlowDown = 1, kFastUp = 2, kFastDown = 3 };
    // The drop menu of an internal drag.
    enum DropMenu : int { kDropMenu = 208, kCmdMoveHere = 42768, kCmdCopyHere = 42769, kCmdCancel = 42770 };
    static constexpr int kScrollIntervalMs = 75;

    explicit CUIDragDropTree(QWidget* parent = nullptr, bool dragAndDrop = true);
    ~CUIDragDropTree() override;

    CTreeItemModel* TreeModel() const { return model_; }
    // Inserting and reading an item's fields; trees that wrap the item data override both.
    virtual QStandardItem* InsertTreeItem(QStandardItem* parent, const TreeItemFields& fields,
                                          TreeInsertAfter after);
    virtual TreeItemFields GetTreeItem(QStandardItem* item) const;
    // Deletes the item and everything below it.
    void DeleteItem(QStandardItem* item);
    void DeleteAllItems();

    QStandardItem* ItemFromIndex(const QModelIndex& index) const;
    QModelIndex IndexFromItem(const QStandardItem* item) const;
    // The item at a point of the viewport, none for empty space.
    QStandardItem* HitTest(QPoint viewportPoint) const;
    QStandardItem* GetRootItem() const;
    QStandardItem* GetSelectedItem() const;
    void SelectItem(QStandardItem* item);
    QStandardItem* GetDropHilightItem() const;
    void SelectDropTarget(QStandardItem* item);
    QStandardItem* GetFirstVisibleItem() const;
    QStandardItem* GetLastVisibleItem() const;

    void SetImageList(std::vector<QIcon> images);
    // The image of index `image`; a null icon for -1 or an index outside the list.
    QIcon Image(int image) const;

    bool DragAndDrop() const { return dragAndDrop_; }
    void SetAcceptFiles(bool accept) { acceptFiles_ = accept; }
    bool AcceptFiles() const { return acceptFiles_; }
    bool InternalDrag() const { return internalDrag_; }
    QStandardItem* DraggedItem() const { return ItemFromIndex(draggedItem_); }
    QStandardItem* DropItem() const { return ItemFromIndex(dropItem_); }

    // Scroll timer: started by an internal drag and by a drag entering the tree; records
    // the viewport's top and bottom in screen coordinates.
    void StartScrollTimer();
    void StopScrollTimer();
    bool ScrollTimerRunning() const { return scrollTimer_.isActive(); }
    // One tick of the scroll timer with the cursor at a screen point.
    void OnScrollTimer(QPoint globalCursor);

    // Hooks, in the order of the base's table.
    virtual std::uint32_t OnDragOver(CDD_OleDropTargetInfo& info);
    virtual bool IsDescendant(QStandardItem* item, QStandardItem* ancestor) const;
    virtual bool IsInScrollZone(int x, int y) const;
    virtual int GetScrollDirection(int x, int y) const;
    // Copies the item with its whole subtree under the new parent, sorted; the subtree's
    // old items are deleted, the item itself is not.
    virtual bool MoveItem(QStandardItem* item, QStandardItem* newParent);
    virtual void DropDraggedItem(bool move);
    // Once for every local file of a dropped file list, with the item under the drop point
    // (none over empty space).
    virtual void OnDropFile(QStandardItem* item, const std::string& path);
    virtual void OnItemCopied(QStandardItem* newItem);
    virtual bool BeginDrag(const TreeDragStart& start);
    // True shows the drop menu at the end of an internal drag; false moves at once.
    virtual bool OnPrepareDropMenu(QMenu& menu);
    virtual void EndDragImage();

    // The drop menu: "&Move Here" (the default), "&Copy Here", "C&ancel"; each action's data
    // is its command.
    static std::unique_ptr<QMenu> CreateDropMenu();

    // Sends a drag message to the tree and, when it does not answer, to its parent.
    bool RelayDrag(ListMessage message, CDD_OleDropTargetInfo& info);

protected:
    // Shows a popup menu and returns the chosen command, 0 for none.
    virtual int TrackPopupCommand(QMenu& menu, QPoint globalPos);
    // Runs the Qt drag with the data and the allowed effects.
    virtual void RunDrag(std::unique_ptr<QMimeData> data, std::uint32_t effects, const QPixmap& pixmap);
    // The picture of an item as an internal drag shows it.
    QPixmap ItemPixmap(QStandardItem* item) const;
    QRect ViewportRectOnScreen() const;
    // Called before an item's row is painted; derived trees set colours and fonts.
    virtual void PrepareItemOption(QStyleOptionViewItem& option, QStandardItem* item);
    virtual void FinishItemPaint(const QStyleOptionViewItem& option, QStandardItem* item);
    // Commits an edited label; the base takes it.
    virtual void CommitLabel(QStandardItem* item, const QString& text);
    // Cursor place in screen coordinates.
    virtual QPoint CursorPos() const;

    bool event(QEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // Where the last press happened (viewport) and with which button; NoButton when no drag
    // can start from it.
    QPoint pressPoint_;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    // A drag started since the last press (so its release is no click).
    bool dragStarted_ = false;

private:
    friend class CTreeItemDelegate;
    void MoveInternalDrag(QPoint viewportPoint);
    void FinishInternalDrag();
    void ScrollLine(bool up);

    CTreeItemModel* model_;
    std::unique_ptr<CUI_TreeDropTarget> dropTarget_;
    std::vector<QIcon> images_;
    bool dragAndDrop_;
    bool acceptFiles_ = true;
    bool internalDrag_ = false;
    std::unique_ptr<QLabel> dragImage_;
    QPersistentModelIndex draggedItem_;
    QPersistentModelIndex dropItem_;
    QPersistentModelIndex dropHilight_;
    QTimer scrollTimer_;
    int scrollTicks_ = 0;
    int clientTop_ = 0;
    int clientBottom_ = 0;
    int scrollBarHeight_;
};

}  // namespace brisquel::controls
