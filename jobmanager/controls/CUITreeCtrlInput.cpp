// The tree-control base's keys, mouse clicks, selection reports and drag messages.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "jobmanager/controls/CUITreeCtrl.h"

namespace brisquel::controls {

// Takes the control's own messages out of Qt's event stream by type number and leaves everything
// else to CUIDragDropTree. A key message's answer is written back into the event, where a sender
// that used sendEvent can read it. For the drop-side drag messages the hook's own bool becomes the
// event's result.
bool CUITreeCtrl::event(QEvent* event) {
    const int type = event->type();
    switch (type) {
        case UWM_KEY_CONTEXTMENU:
        case UWM_KEY_BACK:
        case UWM_KEY_RENAME:
        case UWM_KEY_REFRESH:
        case UWM_KEY_DELETE:
        case UWM_KEY_PROPERTIES: {
            const std::intptr_t answer = HandleKeyMessage(type);
            if (auto* notify = dynamic_cast<ListNotifyEvent*>(event)) notify->answer = answer;
            return true;
        }
        case UWM_SELECTION_SETTLED:
            // The item is looked up when the message arrives, not when it was posted; if the index
            // no longer leads to an item, no notice goes out.
            if (QStandardItem* item = ItemFromIndex(pendingSelection_)) SelectionNotify(item);
            return true;
        // These four types must be sent as a ListDragEvent, since the cast below is unchecked. The
        // hooks get the record by reference, so what they change in it is seen by the sender.
        case UWM_DD_DRAGENTER:
        case UWM_DD_DRAGLEAVE:
        case UWM_DD_DROP:
        case UWM_DD_DRAGOVER: {
            if (!DragAndDrop()) return true;
            // A record without data comes from a drag inside the tree; the hooks handle it
            // (the move of the dragged item and the answers for it).
            CDD_OleDropTargetInfo& info = static_cast<ListDragEvent*>(event)->Info();
            if (type == UWM_DD_DROP) return OnDropItem(info);
            if (type == UWM_DD_DRAGOVER) return CanDrop(info);
            if (type == UWM_DD_DRAGENTER) return OnDragEnterItem(info);
            return OnDragLeaveItem(info);
        }
        case UWM_DD_BEGINDRAG: {
            auto* begin = dynamic_cast<TreeBeginDragEvent*>(event);
            if (!begin) return false;
            // With drag and drop off, the message still counts as handled and OnBeginDragData is
            // not called.
            if (!DragAndDrop()) {
                begin->effects = 1;
                return true;
            }
            begin->effects = OnBeginDragData(begin->Start(), begin->Data());
            // An empty effect set is reported as false.
            return begin->effects != 0;
        }
        default:
            return CUIDragDropTree::event(event);
    }
}

// ---- keys

bool CUITreeCtrl::HandleKey(QKeyEvent* key) {
    // The result tells keyPressEvent whether the key is used up; false passes it to the base
    // class. F10 with Shift, F2, F5 and Alt+Enter are posted and run after this key event, plain
    // Enter calls its hook directly, and Backspace and Delete wait for an answer.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    int posted = 0;
    switch (key->key()) {
        case Qt::Key_F10:
            // F10 without Shift leaves `posted` at 0 and so goes on to the base class.
            if (modifiers & Qt::ShiftModifier) posted = UWM_KEY_CONTEXTMENU;
            break;
        case Qt::Key_F2:
            posted = UWM_KEY_RENAME;
            break;
        case Qt::Key_F5:
            posted = UWM_KEY_REFRESH;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (modifiers & Qt::AltModifier) {
                posted = UWM_KEY_PROPERTIES;
            } else {
                OnItemActivate(GetSelectedItem());
                return true;
            }
            break;
        case Qt::Key_Backspace:
        case Qt::Key_Delete: {
            // Sent at once: the key goes on (to an editor, say) when nobody handled it.
            ListNotifyEvent message(key->key() == Qt::Key_Delete ? UWM_KEY_DELETE : UWM_KEY_BACK, 0, 0);
            QCoreApplication::sendEvent(this, &message);
            // While a label is being edited the answer is 0 for both keys, so this returns false
            // and keyPressEvent hands the key to the base class.
            return message.answer != 0;
        }
        default:
            return false;
    }
    if (posted == 0) return false;
    // The event must come from the heap because the queue takes ownership and deletes it after
    // delivery. Nobody reads its answer.
    QCoreApplication::postEvent(this, new ListNotifyEvent(static_cast<ListMessage>(posted), 0, 0));
    return true;
}

// Returns 1 for handled and 0 for not handled. The selection is read here, at delivery, so a
// posted message acts on the item selected by then, which may be null.
std::intptr_t CUITreeCtrl::HandleKeyMessage(int type) {
    QStandardItem* selected = GetSelectedItem();
    switch (type) {
        case UWM_KEY_CONTEXTMENU: {
            const QModelIndex index = IndexFromItem(selected);
            // The menu opens at the middle of the selected row, or at the viewport's top left
            // corner when there is no valid index.
            const QPoint at = index.isValid() ? visualRect(index).center() : QPoint(0, 0);
            ShowContextMenu(selected, viewport()->mapToGlobal(at));
            return 1;
        }
        case UWM_KEY_RENAME:
            // F2 with nothing selected does nothing but still counts as handled.
            if (selected) QAbstractItemView::edit(IndexFromItem(selected));
            return 1;
        case UWM_KEY_REFRESH:
            OnRefresh();
            return 1;
        case UWM_KEY_PROPERTIES:
            OnProperties(selected);
            return 1;
        case UWM_KEY_BACK:
            if (labelEditing_) return 0;
            OnBackspace(selected);
            return 1;
        case UWM_KEY_DELETE:
            return DeleteSelectedItem() ? 1 : 0;
        default:
            return 0;
    }
}

// Deletes the selected item and moves the selection to a sibling: the next one, else the previous
// one. With rows A, B, C, deleting B selects C and deleting C selects B; an only child leaves
// nothing for this method to select. False comes back only during label editing; having no
// selection counts as handled.
bool CUITreeCtrl::DeleteSelectedItem() {
    if (labelEditing_) return false;
    QStandardItem* selected = GetSelectedItem();
    if (!selected) return true;
    // A top-level item has a null parent(), so the model's invisible root stands in for it.
    QStandardItem* parent = selected->parent() ? selected->parent() : TreeModel()->invisibleRootItem();
    const int row = selected->row();
    // Both neighbours are taken before the deletion, as persistent indexes, because rows shift:
    // after row 1 is deleted, the old row 2 is row 1. A plain row number or index would then point
    // at the wrong item.
    const QPersistentModelIndex next = IndexFromItem(parent->child(row + 1));
    const QPersistentModelIndex previous = row > 0 ? IndexFromItem(parent->child(row - 1)) : QModelIndex();
    DeleteItem(selected);
    if (QStandardItem* item = ItemFromIndex(next.isValid() ? next : previous)) SelectItem(item);
    return true;
}

void CUITreeCtrl::keyPressEvent(QKeyEvent* event) {
    // During an internal drag the keys belong to the base class, and neither the shortcuts nor the
    // held-key state are touched.
    if (InternalDrag()) {
        CUIDragDropTree::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat() || lastKey_ != event->key()) lastKey_ = event->key();
    keyHeld_ = true;
    if (HandleKey(event)) return;
    // Changes of selection made inside the base handler are marked as keyboard ones, which makes
    // selectionChanged delay their notice. The mark must be taken off afterwards, or later changes
    // from code would be delayed too.
    cause_ = Cause::kKeyboard;
    CUIDragDropTree::keyPressEvent(event);
    cause_ = Cause::kUnknown;
}

// A held key produces auto-repeat releases, which are skipped; only the real release of the last
// pressed key settles the selection. Holding Down from row 3 to row 9 thus gives one notice, for
// row 9.
void CUITreeCtrl::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat() && event->key() == lastKey_) {
        keyHeld_ = false;
        if (selectionTimer_.isActive()) SettleSelection();
    }
    CUIDragDropTree::keyReleaseEvent(event);
}

void CUITreeCtrl::focusOutEvent(QFocusEvent* event) {
    // The release of a held key goes elsewhere now; the timer settles the selection.
    keyHeld_ = false;
    CUIDragDropTree::focusOutEvent(event);
}

// ---- selection

void CUITreeCtrl::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    CUIDragDropTree::selectionChanged(selected, deselected);
    // A change that only deselects sends no notice.
    if (selected.indexes().isEmpty()) return;
    QStandardItem* item = ItemFromIndex(selected.indexes().front());
    if (!item) return;
    // Changes by mouse or from code are reported at once; keyboard ones are only remembered.
    if (cause_ != Cause::kKeyboard) {
        SelectionNotify(item);
        return;
    }
    // Each further keyboard change overwrites this, so only the last item reached is reported. A
    // timer already running is not started again.
    pendingSelection_ = IndexFromItem(item);
    if (lastKey_ != 0 && !selectionTimer_.isActive()) selectionTimer_.start();
}

void CUITreeCtrl::OnSelectionTimer() {
    // The release is normally seen as a key event; this catches a release that went to
    // another window.
    if (keyHeld_) return;
    SettleSelection();
}

// Ends the wait for a keyboard selection. The timer stops first so that another tick cannot post a
// second message, and clearing lastKey_ keeps a later release from matching. Posting lets the
// hooks run from the event loop, after the key handling is done.
void CUITreeCtrl::SettleSelection() {
    selectionTimer_.stop();
    lastKey_ = 0;
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(UWM_SELECTION_SETTLED)));
}

// The item must not be null; both callers check it. It has to survive NotifyRefresh, because
// OnSelChanged gets the same pointer and user data afterwards.
void CUITreeCtrl::SelectionNotify(QStandardItem* item) {
    const std::uintptr_t userData = GetItemData(item);
    NotifyRefresh(item, userData);
    OnSelChanged(item, userData);
}

// ---- mouse

void CUITreeCtrl::mousePressEvent(QMouseEvent* event) {
    cause_ = Cause::kMouse;
    CUIDragDropTree::mousePressEvent(event);
    cause_ = Cause::kUnknown;
}

void CUITreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // The drag state is read before the base class handles the release, so the decision rests on
    // the state in which the button came up.
    const bool click = !InternalDrag() && !dragStarted_ && event->button() == Qt::RightButton;
    cause_ = Cause::kMouse;
    CUIDragDropTree::mouseReleaseEvent(event);
    cause_ = Cause::kUnknown;
    if (!click) return;
    QPoint point;
    // The menu is for the item at the cursor, whereas the keyboard route uses the selected one.
    QStandardItem* item = HitTestCursor(&point);
    ShowContextMenu(item, viewport()->mapToGlobal(point));
}

void CUITreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // The menu of a right click comes with the button's release (mouseReleaseEvent); the
    // press's menu request stays here rather than reaching the parent.
    if (event->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return;
    }
    CUIDragDropTree::contextMenuEvent(event);
}

void CUITreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    CUIDragDropTree::mouseDoubleClickEvent(event);
    // The base handler has run by now, so any selection it made is the one activated. The item may
    // be null, as with Enter.
    if (event->button() == Qt::LeftButton) OnItemActivate(GetSelectedItem());
}

}  // namespace brisquel::controls
