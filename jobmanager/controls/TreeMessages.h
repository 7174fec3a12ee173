#pragma once

#include <QEvent>
#include <QMimeData>
#include <QPoint>
#include <cstdint>

#include "jobmanager/controls/ListMessages.h"

class QStandardItem;

namespace brisquel::controls {

// Posted by a tree to itself once a selection made with the keyboard has settled.
constexpr int UWM_SELECTION_SETTLED = 0x8FA7;

// The start of a drag in a tree: the item under the press, the press point in the
// viewport's coordinates, and whether the right button drags.
struct TreeDragStart {
    QStandardItem* item = nullptr;
    QPoint point;
    bool rightButton = false;
};

// UWM_DD_BEGINDRAG of a tree: the drag start and the data that the drag will carry; a
// handler puts its formats on the data and sets the allowed drop effects (0: none, the tree
// then drags internally).
class TreeBeginDragEvent : public QEvent {
public:
    TreeBeginDragEvent(const TreeDragStart& start, QMimeData& data)
        : QEvent(EventType(UWM_DD_BEGINDRAG)), start_(start), data_(data) {}
    const TreeDragStart& Start() const { return start_; }
    QMimeData& Data() const { return data_; }
    std::uint32_t effects = 0;

private:
    TreeDragStart start_;
    QMimeData& data_;
};

}  // namespace brisquel::controls
