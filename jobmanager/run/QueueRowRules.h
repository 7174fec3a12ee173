#pragma once

namespace brisquel::jobmanager {

// Where a new queue row goes: directly below the selected row, at the top when none is
// selected (-1) — but never at or above the running row (-1: none), so a row added while a
// job runs lands below the row of the running job.
int NewJobInsertRow(int selectedRow, int runningRow);

// Whether a row may move from one index to another while runningRow (-1: none) runs: the
// running row stays where it is and no row moves to or above it. A destination of -1 is
// refused.
bool CanMoveRow(int from, int to, int runningRow);

}  // namespace brisquel::jobmanager
