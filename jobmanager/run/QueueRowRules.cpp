/*
 * Index arithmetic that keeps queue rows clear of a running one, and the search from a record back
 * to its row.
 */
#include "jobmanager/run/QueueRowRules.h"

#include <algorithm>

#include "jobmanager/run/UnitQueue.h"

namespace brisquel::jobmanager {

int NewJobInsertRow(int selectedRow, int runningRow) {
    int row = selectedRow < 0 ? 0 : selectedRow + 1;
    return runningRow < 0 ? row : std::max(row, runningRow + 1);
}

bool CanMoveRow(int from, int to, int runningRow) {
    if (to < 0 || from < 0) return false;
    if (runningRow < 0) return true;
    // With row 2 running, row 4 may move to 3 but not to 2, which would push the running row down.
    return from != runningRow && to > runningRow;
}

int FindRowOf(UnitQueue& queue, const JobRecord* record) {
    if (!record) return -1;
    for (int row = 0; row < queue.RowCount(); ++row) {
        if (queue.GetRowData(row) == record) return row;
    }
    return -1;
}

}  // namespace brisquel::jobmanager
