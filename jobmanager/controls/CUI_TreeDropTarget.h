#pragma once

#include <QDropEvent>
#include <Qt>

#include "jobmanager/controls/CUI_ImageDropTarget.h"

namespace brisquel::controls {

class CUIDragDropTree;

// The tree's drop target: turns the Qt drag events over the tree into drop records and
// relays them. Enter starts the scroll timer and relays UWM_DD_DRAGENTER; over asks the
// tree's OnDragOver, which highlights the item under the point; the drop goes only to a
// highlighted item, with the buttons held at the entry added to the record; leave clears
// the highlight and stops the timer. A local file list is also handed to the tree's
// OnDropFile, one file at a time. GUI thread only.
class CUI_TreeDropTarget : public CUI_ImageDropTarget {
public:
    explicit CUI_TreeDropTarget(CUIDragDropTree& tree) : tree_(tree) {}

    void OnDragEnter(QDragEnterEvent* event);
    void OnDragOver(QDragMoveEvent* event);
    void OnDrop(QDropEvent* event);
    void OnDragLeave();

private:
    CUIDragDropTree& tree_;
    Qt::MouseButtons enterButtons_;
    Qt::KeyboardModifiers modifiers_;
    Qt::MouseButtons buttons_;
};

// The drop action of an effect (move before copy before link) and the Qt actions of an
// effect set.
Qt::DropAction DropActionOf(std::uint32_t effect);
Qt::DropActions DropActionsOf(std::uint32_t effects);

}  // namespace brisquel::controls
