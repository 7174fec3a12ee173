#pragma once

#include <QEvent>
#include <QMimeData>
#include <cstdint>
#include <vector>

#include "jobmanager/controls/CDD_OleDropTargetInfo.h"

namespace brisquel::controls {

// The list's private messages as event types (the values lie in Qt's user event range).
// Key messages are posted by the list to itself; drag messages go to the list first and,
// when it does not handle them (event() answers false), to its parent; the notifications
// go to the parent.
enum ListMessage : int {
    UWM_NOTIFY_PARENT = 0x83E9,
    UWM_COLUMN_WIDTH = 0x83FC,
    UWM_COLUMN_WIDTH_CHANGED = 0x83FD,
    UWM_KEY_CONTEXTMENU = 0x844C,
    UWM_KEY_BACK = 0x844D,
    UWM_KEY_RENAME = 0x844E,
    UWM_KEY_REFRESH = 0x844F,
    UWM_KEY_DELETE = 0x8450,
    UWM_KEY_PROPERTIES = 0x8451,
    UWM_DD_DRAGENTER = 0x87D1,
    UWM_DD_DRAGLEAVE = 0x87D2,
    UWM_DD_DROP = 0x87D3,
    UWM_DD_DRAGOVER = 0x87D4,
    UWM_DD_BEGINDRAG = 0x87D5,
};

constexpr QEvent::Type EventType(ListMessage message) {
    return static_cast<QEvent::Type>(message);
}

// UWM_DD_DRAGENTER, UWM_DD_DRAGLEAVE, UWM_DD_DROP, UWM_DD_DRAGOVER.
class ListDragEvent : public QEvent {
public:
    ListDragEvent(ListMessage message, CDD_OleDropTargetInfo& info)
        : QEvent(EventType(message)), info_(info) {}
    CDD_OleDropTargetInfo& Info() const { return info_; }

private:
    CDD_OleDropTargetInfo& info_;
};

// UWM_DD_BEGINDRAG: the dragged rows and the data put on the drag; a handler sets the
// allowed drop effects (0 cancels the drag).
class ListBeginDragEvent : public QEvent {
public:
    ListBeginDragEvent(std::vector<int> rows, QMimeData& data)
        : QEvent(EventType(UWM_DD_BEGINDRAG)), rows_(std::move(rows)), data_(data) {}
    const std::vector<int>& Rows() const { return rows_; }
    QMimeData& Data() const { return data_; }
    std::uint32_t effects = 0;

private:
    std::vector<int> rows_;
    QMimeData& data_;
};

// UWM_COLUMN_WIDTH (lParam the column), UWM_COLUMN_WIDTH_CHANGED (wParam the list, lParam
// the column) and UWM_NOTIFY_PARENT (both passed on); a handler may set the answer.
class ListNotifyEvent : public QEvent {
public:
    ListNotifyEvent(ListMessage message, std::intptr_t wParam, std::intptr_t lParam)
        : QEvent(EventType(message)), wParam(wParam), lParam(lParam) {}
    std::intptr_t wParam;
    std::intptr_t lParam;
    std::intptr_t answer = 0;
};

}  // namespace brisquel::controls
