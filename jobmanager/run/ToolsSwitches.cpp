/*
 * Applies the Tools menu's switches to the stored settings and finishes a row drag. The returned
 * values tell the caller what to show.
 */
#include "jobmanager/run/ToolsSwitches.h"

#include "jobmanager/run/RunSettings.h"
#include "jobmanager/run/UnitQueue.h"

namespace brisquel::jobmanager {

bool OnToolsEnablequeue(RunSettings& settings) {
    settings.WriteInt("Queue", 1);
    return true;
}

bool OnToolsEnablewizard(RunSettings& settings, UnitQueue* queue, int selectedRow) {
    if (queue) {
        for (int row = 0; row < queue->RowCount(); ++row) {
            // A selectedRow of -1 matches no row, so every box is cleared.
            if (row != selectedRow) queue->SetCheck(row, false);
        }
    }
    settings.WriteInt("Queue", 0);
    return false;
}

int OnToolsEnableadvancedfeatures(RunSettings& settings) {
    const int advanced = settings.ReadInt("Advanced", 0) == 0 ? 1 : 0;
    settings.WriteInt("Advanced", advanced);
    return advanced;
}

void EndQueueDrag(QueueDrag& drag, const void* releasedOver, UnitQueue& queue) {
    if (!drag.dragging) return;
    drag.dragging = false;
    // The null test keeps a release over no window from matching a drag whose list is null.
    if (releasedOver && releasedOver == drag.list) queue.MoveRow(drag.dragRow, drag.dropRow);
}

}  // namespace brisquel::jobmanager
