#pragma once

#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <cstdint>

class QStandardItem;

namespace brisquel::controls {

// What every drag message carries: the window the drag is over, the point in its
// coordinates, the answer (drop effect bits, written by whoever handles the message), the
// dragged data (null for an internal drag), the modifier and button state, the tree item
// under the point (none) and the list row under the point (-1 none).
struct CDD_OleDropTargetInfo {
    QPointer<QWidget> window;
    QPoint point;
    std::uint32_t dropEffect = 0;
    const QMimeData* data = nullptr;
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButtons buttons;
    QStandardItem* treeItem = nullptr;
    int listRow = -1;
};

}  // namespace brisquel::controls
