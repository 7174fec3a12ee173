// The queue lists' row drag: a row pressed and dragged onto another row of the same list
// moves there when the button is released over that list (EndQueueDrag). While it moves, a
// picture of the dragged row follows the cursor and the row under the cursor is highlighted.
// The same filter puts the window's accelerators before the focused control's own keys.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>

#include "jobmanager/app/CSpindlecastDlg.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"

namespace brisquel::jobmanager {
namespace {

// Where the drag image sits relative to the cursor: just below and right of it, so the row
// under the cursor stays visible.
const QPoint kDragImageOffset(12, 8);

}  // namespace

bool CSpindlecastDlg::IsAccelerator(const QKeyEvent& key) const {
    const QKeySequence pressed(key.keyCombination());
    const QList<QAction*> commands = actions();
    return std::any_of(commands.begin(), commands.end(),
                       [&](const QAction* action) { return action->shortcut() == pressed; });
}

bool CSpindlecastDlg::eventFilter(QObject* watched, QEvent* event) {
    // A shortcut is judged at the key press: the enable rules run before Qt looks for an
    // enabled action with that key (the override event comes first, to the window or its
    // focus widget).
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (watched != static_cast<QObject*>(windowHandle()) &&
            (widget == nullptr || widget->window() != this))
            return false;
        UpdateCommands();
        // The accelerator table comes before a control's own keys: a line edit would take
        // Ctrl+U (erase the line) or Ctrl+A (select all) for itself. Stopping the override
        // unaccepted hands the key to the window's action, enabled or not, as the table does.
        if (IsAccelerator(*static_cast<QKeyEvent*>(event))) {
            event->ignore();
            return true;
        }
        return false;
    }
    lists::CQueueListCtrl* list = nullptr;
    for (lists::CQueueListCtrl* queue : queues_) {
        if (queue != nullptr && watched == queue->viewport()) list = queue;
    }
    if (list == nullptr) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                drag_ = QueueDrag{list, list->rowAt(mouse->position().toPoint().y()), -1, false};
                pressPos_ = mouse->position().toPoint();
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton) || drag_.list != list || drag_.dragRow < 0) break;
            if (!drag_.dragging && (mouse->position().toPoint() - pressPos_).manhattanLength() >=
                                       QApplication::startDragDistance())
                OnBegindragQueue(list, drag_.dragRow, mouse->globalPosition().toPoint());
            if (drag_.dragging) {
                OnMouseMoveDrag(list, mouse->globalPosition().toPoint());
                return true;  // the list's own drag selection stays out of it
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && drag_.dragging) {
                OnLButtonUp(mouse->globalPosition().toPoint());
                return true;
            }
            drag_ = {};
            break;
        }
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

void CSpindlecastDlg::OnBegindragQueue(lists::CQueueListCtrl* list, int row, const QPoint& globalPos) {
    Trace("CSpindlecastDlg::OnBegindragQueue");
    // Only the shown (active) list's rows are dragged.
    if (list != ActiveList()) return;
    drag_ = QueueDrag{list, row, -1, true};
    list->viewport()->setCursor(Qt::DragMoveCursor);
    // The picture of the row as the list draws it, half transparent, beside the cursor.
    QRect rowRect = list->visualRect(list->Model().index(row, 0));
    rowRect.setLeft(0);
    rowRect.setRight(list->viewport()->width() - 1);
    dragImage_ = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    dragImage_->setObjectName("dragImage");
    dragImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragImage_->setAttribute(Qt::WA_ShowWithoutActivating);
    dragImage_->setWindowOpacity(0.6);
    dragImage_->setPixmap(list->viewport()->grab(rowRect));
    dragImage_->resize(rowRect.size());
    dragImage_->move(globalPos + kDragImageOffset);
    dragImage_->show();
}

void CSpindlecastDlg::OnMouseMoveDrag(lists::CQueueListCtrl* list, const QPoint& globalPos) {
    const QPoint local = list->viewport()->mapFromGlobal(globalPos);
    drag_.dropRow = list->viewport()->rect().contains(local) ? list->rowAt(local.y()) : -1;
    list->SetDropHighlight(drag_.dropRow);
    if (dragImage_) dragImage_->move(globalPos + kDragImageOffset);
}

void CSpindlecastDlg::OnLButtonUp(const QPoint& globalPos) {
    lists::CQueueListCtrl* list = nullptr;
    for (lists::CQueueListCtrl* queue : queues_) {
        if (queue == drag_.list) list = queue;
    }
    EndDragFeedback(list);
    if (list == nullptr) {
        drag_ = {};
        return;
    }
    const QPoint local = list->viewport()->mapFromGlobal(globalPos);
    const bool over = list->viewport()->rect().contains(local) && list == ActiveList();
    if (over) drag_.dropRow = list->rowAt(local.y());
    EndQueueDrag(drag_, over ? list : nullptr, *adapters_[static_cast<std::size_t>(activeUnit_)]);
    drag_ = {};
    if (over) JobToScreen();
}

void CSpindlecastDlg::EndDragFeedback(lists::CQueueListCtrl* list) {
    dragImage_.reset();
    if (list == nullptr) return;
    list->SetDropHighlight(-1);
    list->viewport()->unsetCursor();
}

}  // namespace brisquel::jobmanager
