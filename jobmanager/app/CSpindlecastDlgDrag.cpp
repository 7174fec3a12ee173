// The queue lists' row drag: a row pressed and dragged onto another row of the same list
// moves there when the button is released over that list.
#include <QApplication>
#include <QMouseEvent>

#include "jobmanager/app/CSpindlecastDlg.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"

namespace brisquel::jobmanager {

bool CSpindlecastDlg::eventFilter(QObject* watched, QEvent* event) {
    lists::CQueueListCtrl* list = nullptr;
    for (lists::CQueueListCtrl* queue : queues_) {
        if (queue != nullptr && watched == queue->viewport()) list = queue;
    }
    if (list == nullptr) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                dragList_ = list;
                dragRow_ = list->rowAt(mouse->position().toPoint().y());
                pressPos_ = mouse->position().toPoint();
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton) || dragList_ != list || dragRow_ < 0) break;
            if (!dragging_ && (mouse->position().toPoint() - pressPos_).manhattanLength() >=
                                  QApplication::startDragDistance())
                OnBegindragQueue(list, dragRow_);
            if (dragging_) {
                dropRow_ = list->rowAt(mouse->position().toPoint().y());
                return true;  // the list's own drag selection stays out of it
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && dragging_) {
                OnLButtonUp(mouse->globalPosition().toPoint());
                return true;
            }
            dragList_ = nullptr;
            dragRow_ = -1;
            break;
        }
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

void CSpindlecastDlg::OnBegindragQueue(lists::CQueueListCtrl* list, int row) {
    Trace("CSpindlecastDlg::OnBegindragQueue");
    // Only the shown (active) list's rows are dragged.
    if (list != ActiveList()) return;
    dragList_ = list;
    dragRow_ = row;
    dropRow_ = -1;
    dragging_ = true;
    list->viewport()->setCursor(Qt::DragMoveCursor);
}

void CSpindlecastDlg::OnLButtonUp(const QPoint& globalPos) {
    lists::CQueueListCtrl* list = dragList_;
    dragging_ = false;
    dragList_ = nullptr;
    if (list == nullptr) return;
    list->viewport()->unsetCursor();
    const QPoint local = list->viewport()->mapFromGlobal(globalPos);
    if (list->viewport()->rect().contains(local) && list == ActiveList()) {
        dropRow_ = list->rowAt(local.y());
        DropItemOnList(dragRow_, dropRow_);
        JobToScreen();
    }
    dragRow_ = -1;
}

}  // namespace brisquel::jobmanager
