#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <list>
#include <optional>

#include "jobmanager/controls/DragImageBlock.h"

class QPainter;

namespace brisquel::controls {

// One dragged row of a drag image: its label and icon rectangles in the list's coordinates.
struct CDragDropItem {
    QRect label;
    QRect icon;
};

// The outline picture of dragged list rows: each row's icon rectangle framed and, except in
// the icon views (view types 0 and 2), a dotted line for its label. GUI thread only.
class CDragDropImage {
public:
    CDragDropImage(int rowCount, int viewType) : rowCount_(rowCount), viewType_(viewType) {}
    virtual ~CDragDropImage() = default;

    // The image of a drag-image block, with its origin at the first row's drag start point;
    // nullopt for a view type outside 0 to 3.
    static std::optional<CDragDropImage> FromBlock(const DragImageBlock& block, QPoint* origin);

    // Adds an item at the head of the list.
    void AddItem(const QRect& label, const QRect& icon);
    // Draws every item, tail first, moved by (x - originX, y - originY).
    virtual void Draw(QPainter& painter, int x, int y, int originX, int originY) const;
    // The picture for a drag whose cursor is at `origin`: a transparent pixmap holding every
    // item, and the cursor's place in it. A null pixmap when there are no items.
    QPixmap MakePixmap(QPoint origin, QPoint* hotSpot) const;

    int RowCount() const { return rowCount_; }
    int ViewType() const { return viewType_; }
    const std::list<CDragDropItem>& Items() const { return items_; }

private:
    int rowCount_;
    int viewType_;
    std::list<CDragDropItem> items_;
};

}  // namespace brisquel::controls
