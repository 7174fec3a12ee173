// The drag-and-drop tree's drag start, internal drag and edge scrolling.
#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "jobmanager/controls/CUIDragDropTree.h"
#include "jobmanager/controls/CUI_TreeDropTarget.h"

namespace brisquel::controls {

// ---- drag start

bool CUIDragDropTree::BeginDrag(const TreeDragStart& start) {
    // A false return starts nothing, and mouseMoveEvent then hands the move on to QTreeView.
    if (!dragAndDrop_ || !start.item || start.item == GetRootItem()) return false;
    auto data = std::make_unique<QMimeData>();
    TreeBeginDragEvent begin(start, *data);
    std::uint32_t effects = 0;
    // The tree's answer counts only when it handled the event and left some effects; otherwise the
    // parent gets the same event and the same data object. The effects are zeroed in between so
    // that a value left by the tree is not taken for the parent's.
    if (QCoreApplication::sendEvent(this, &begin) && begin.effects != 0) {
        effects = begin.effects;
    } else if (parentWidget()) {
        begin.effects = 0;
        if (QCoreApplication::sendEvent(parentWidget(), &begin)) effects = begin.effects;
    }
    if (effects != 0) {
        // Set before RunDrag, because QDrag::exec returns only when the drag is over and
        // DraggedItem() has to be right during it.
        draggedItem_ = IndexFromItem(start.item);
        RunDrag(std::move(data), effects, ItemPixmap(start.item));
        return true;
    }
    internalDrag_ = true;
    draggedItem_ = IndexFromItem(HitTest(start.point));
    dropItem_ = QPersistentModelIndex();
    // The picture floats over everything at the cursor, its top-left corner the hot spot.
    dragImage_ = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    dragImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragImage_->setPixmap(ItemPixmap(DraggedItem()));
    dragImage_->adjustSize();
    dragImage_->move(CursorPos());
    dragImage_->show();
    // The grab brings moves and the button release to the viewport even with the cursor outside
    // the tree. EndDragImage gives it back.
    viewport()->grabMouse();
    StartScrollTimer();
    return true;
}

void CUIDragDropTree::RunDrag(std::unique_ptr<QMimeData> data, std::uint32_t effects, const QPixmap& pixmap) {
    auto* drag = new QDrag(this);  // deletes itself when the drag ends
    drag->setMimeData(data.release());
    if (!pixmap.isNull()) drag->setPixmap(pixmap);
    drag->exec(DropActionsOf(effects));
}

QPixmap CUIDragDropTree::ItemPixmap(QStandardItem* item) const {
    const QModelIndex index = IndexFromItem(item);
    if (!index.isValid()) return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The rectangle starts at 0,0 so the delegate paints into the pixmap's corner. An empty
    // visualRect, as for an item under a collapsed parent, is raised to 1 x 1 because a painter
    // cannot work on a pixmap of no size.
    option.rect = QRect(QPoint(0, 0), visualRect(index).size().expandedTo(QSize(1, 1)));
    QPixmap pixmap(option.rect.size());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    itemDelegateForIndex(index)->paint(&painter, option, index);
    return pixmap;
}

// ---- internal drag

void CUIDragDropTree::mousePressEvent(QMouseEvent* event) {
    // A second button pressed during an internal drag is swallowed, so it neither changes the
    // selection nor resets the press state.
    if (internalDrag_) {
        event->accept();
        return;
    }
    pressPoint_ = event->position().toPoint();
    dragStarted_ = false;
    const bool dragButton = event->button() == Qt::LeftButton || event->button() == Qt::RightButton;
    pressButton_ = dragAndDrop_ && dragButton && HitTest(pressPoint_) ? event->button() : Qt::NoButton;
    // The right button selects nothing: it drags or asks for the context menu.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void CUIDragDropTree::mouseMoveEvent(QMouseEvent* event) {
    if (internalDrag_) {
        MoveInternalDrag(event->position().toPoint());
        return;
    }
    // The distance is the sum of both axes: with a start distance of 10, a move of 6 right and 4
    // down is enough.
    if (pressButton_ != Qt::NoButton && (event->buttons() & pressButton_) &&
        (event->position().toPoint() - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
        const TreeDragStart start{HitTest(pressPoint_), pressPoint_, pressButton_ == Qt::RightButton};
        // Cleared before BeginDrag, so a refused drag is not tried again on every further move of
        // the same press. The start record is built first because it still reads the button.
        pressButton_ = Qt::NoButton;
        if (BeginDrag(start)) {
            dragStarted_ = true;
            return;
        }
    }
    QTreeView::mouseMoveEvent(event);
}

void CUIDragDropTree::mouseReleaseEvent(QMouseEvent* event) {
    pressButton_ = Qt::NoButton;
    // Whichever button is released, an internal drag ends here and goes on to the drop.
    if (internalDrag_) {
        FinishInternalDrag();
        return;
    }
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void CUIDragDropTree::keyPressEvent(QKeyEvent* event) {
    // Once EndDragImage has cleared internalDrag_, the button release that follows no longer
    // reaches FinishInternalDrag, so nothing is dropped.
    if (internalDrag_ && event->key() == Qt::Key_Escape) {
        EndDragImage();
        SelectDropTarget(nullptr);
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CUIDragDropTree::focusOutEvent(QFocusEvent* event) {
    // Another window took the input: the grab is gone with it.
    if (internalDrag_) {
        EndDragImage();
        SelectDropTarget(nullptr);
    }
    QTreeView::focusOutEvent(event);
}

void CUIDragDropTree::hideEvent(QHideEvent* event) {
    if (internalDrag_) {
        EndDragImage();
        SelectDropTarget(nullptr);
    }
    // Stopped outside the branch too, since the timer also runs for drags that entered the tree
    // without an internal drag.
    StopScrollTimer();
    QTreeView::hideEvent(event);
}

void CUIDragDropTree::MoveInternalDrag(QPoint viewportPoint) {
    if (dragImage_) dragImage_->move(viewport()->mapToGlobal(viewportPoint));
    QStandardItem* item = HitTest(viewportPoint);
    // Over empty space, as after a refused UWM_DD_DRAGOVER, the last accepted item stays
    // highlighted and stays the drop item.
    if (!item) return;
    CDD_OleDropTargetInfo info;
    info.window = this;
    info.point = viewportPoint;
    info.treeItem = item;
    if (RelayDrag(UWM_DD_DRAGOVER, info)) {
        SelectDropTarget(item);
        dropItem_ = IndexFromItem(item);
    }
}

void CUIDragDropTree::FinishInternalDrag() {
    // Comes first so that the mouse grab is gone before the popup menu needs the mouse. The
    // dragged and drop items survive it for DropDraggedItem, and the highlight stays until the
    // menu is closed.
    EndDragImage();
    std::unique_ptr<QMenu> menu = CreateDropMenu();
    if (OnPrepareDropMenu(*menu)) {
        switch (TrackPopupCommand(*menu, CursorPos())) {
            case kCmdMoveHere:
                DropDraggedItem(true);
                break;
            case kCmdCopyHere:
                DropDraggedItem(false);
                break;
            default:
                break;
        }
    } else {
        DropDraggedItem(true);
    }
    SelectDropTarget(nullptr);
}

void CUIDragDropTree::EndDragImage() {
    // The early return makes repeated calls harmless, for instance when the tree loses focus after
    // the drag has ended. The flag drops before the label and the grab go, so events caused by
    // that no longer see a drag.
    if (!internalDrag_) return;
    internalDrag_ = false;
    dragImage_.reset();
    if (QWidget::mouseGrabber() == viewport()) viewport()->releaseMouse();
    StopScrollTimer();
}

// ---- scrolling

QRect CUIDragDropTree::ViewportRectOnScreen() const {
    return QRect(viewport()->mapToGlobal(QPoint(0, 0)), viewport()->size());
}

void CUIDragDropTree::StartScrollTimer() {
    if (scrollTimer_.isActive()) return;
    const QRect client = ViewportRectOnScreen();
    clientTop_ = client.top();
    // One past the last pixel row: a viewport from 200 with height 400 gives 600, while its last
    // row is 599.
    clientBottom_ = client.top() + client.height();
    scrollTicks_ = 0;
    scrollTimer_.start();
}

void CUIDragDropTree::StopScrollTimer() {
    scrollTimer_.stop();
    scrollTicks_ = 0;
    clientTop_ = 0;
    clientBottom_ = 0;
}

// An internal drag scrolls only outside the viewport, other drags already inside its edges. With
// edges 200 and 600 the first needs y below 200 or above 600, the second y below 210 or above 570.
bool CUIDragDropTree::IsInScrollZone(int, int y) const {
    if (internalDrag_) return y < clientTop_ || y > clientBottom_;
    return y < clientTop_ + 10 || y > clientBottom_ - 30;
}

// Expects a point that IsInScrollZone accepted, as the last return takes whatever is left for slow
// up. In an internal drag with edges 200 and 600 and a scrollBarHeight_ of 17, y 601 to 617 is
// slow down and 618 fast down; 199 to 183 is slow up and 182 fast up.
int CUIDragDropTree::GetScrollDirection(int, int y) const {
    if (!internalDrag_) return y > clientBottom_ - 30 ? kFastDown : kFastUp;
    if (y > clientBottom_ + scrollBarHeight_) return kFastDown;
    if (y > clientBottom_) return kSlowDown;
    if (y < clientTop_ - scrollBarHeight_) return kFastUp;
    return kSlowUp;
}

void CUIDragDropTree::ScrollLine(bool up) {
    verticalScrollBar()->triggerAction(up ? QAbstractSlider::SliderSingleStepSub
                                          : QAbstractSlider::SliderSingleStepAdd);
}

void CUIDragDropTree::OnScrollTimer(QPoint globalCursor) {
    if (internalDrag_ && dragImage_) dragImage_->move(globalCursor);
    if (!IsInScrollZone(globalCursor.x(), globalCursor.y())) return;
    const int direction = GetScrollDirection(globalCursor.x(), globalCursor.y());
    const bool up = direction == kSlowUp || direction == kFastUp;
    if (direction == kSlowUp || direction == kSlowDown) {
        // Slow scrolling moves on one tick in three, about every 225 ms, and fast scrolling on
        // each 75 ms tick. The count starts at 0, so the first slow tick scrolls at once.
        if (scrollTicks_ == 0) ScrollLine(up);
        scrollTicks_ = (scrollTicks_ + 1) % 3;
    } else {
        ScrollLine(up);
    }
    // The cursor is outside the viewport here and has no item under it, so the item at the edge
    // being scrolled to becomes the drop target.
    if (internalDrag_) {
        QStandardItem* item = up ? GetFirstVisibleItem() : GetLastVisibleItem();
        SelectDropTarget(item);
        dropItem_ = IndexFromItem(item);
    }
}

}  // namespace brisquel::controls
