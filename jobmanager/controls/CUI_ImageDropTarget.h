#pragma once

#include <QMimeData>
#include <optional>

#include "jobmanager/controls/CDragDropImage.h"
#include "jobmanager/controls/DragImageBlock.h"

namespace brisquel::controls {

// The drag-image layer of the list's and the tree's drop targets. The dragging list draws
// its rows' outline into the drag's own pixmap (Qt moves it with the cursor), so a target
// only checks the image block that comes with the data: a block for a view type the lists
// do not have means a drag that the target refuses at its entry.
class CUI_ImageDropTarget {
public:
    enum class ImageCheck { kNoImage, kImage, kRefused };

    // The data's image block, nullopt when there is none or it is cut short.
    static std::optional<DragImageBlock> ReadBlock(const QMimeData* data);
    static ImageCheck CheckImage(const QMimeData* data);
};

}  // namespace brisquel::controls
