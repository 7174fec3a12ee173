/*
 * Gives the queue list control an interface by row number. Rows passed in are checked first, so
 * for an invalid one a read gives false or null and a write does nothing. The running job is
 * remembered by its record, from which its row is found again after a move.
 */
#include "jobmanager/app/QueueListAdapter.h"

#include <QColor>

#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"

namespace brisquel::jobmanager {
namespace {

// 0x00BBGGRR, red in the low byte.
QColor FromColourRef(std::uint32_t colour) {
    // 0x000000FF gives pure red and 0x00FF0000 pure blue; the top byte is ignored.
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace

int QueueListAdapter::RowCount() const {
    return list_.GetRowCount();
}

bool QueueListAdapter::GetCheck(int row) const {
    return Valid(row) && list_.GetCheck(row, lists::CQueueListCtrl::kEnable) == 1;
}

void QueueListAdapter::SetCheck(int row, bool ticked) {
    if (Valid(row)) list_.SetCheck(row, lists::CQueueListCtrl::kEnable, ticked ? 1 : 0);
}

JobRecord* QueueListAdapter::GetRowData(int row) {
    return Valid(row) ? list_.GetJob(row) : nullptr;
}

void QueueListAdapter::SetCell(int row, int column, std::string_view text, std::uint32_t textColour,
                               std::uint32_t backColour) {
    if (Valid(row))
        list_.SetCellAndTip(row, column, text, FromColourRef(textColour), FromColourRef(backColour));
}

void QueueListAdapter::SetProgress(int row) {
    if (Valid(row)) list_.SetProgress(row, lists::CQueueListCtrl::kStatus, true);
}

void QueueListAdapter::RemoveProgress(int row) {
    if (Valid(row)) list_.RemoveProgress(row, lists::CQueueListCtrl::kStatus);
}

bool QueueListAdapter::MoveRow(int from, int to) {
    if (!Valid(from) || !Valid(to)) return false;
    // The flag is true just during the list's own move, and false again before the running row is
    // looked up.
    moving_ = true;
    const bool moved = list_.MoveRow(from, to);
    moving_ = false;
    // A move can shift the running row even when another row was moved, so its index is renewed
    // each time.
    SyncRunningRow();
    return moved;
}

// The record is not owned; null means that no job is running, and the list then gets -1 as its
// running row.
void QueueListAdapter::SetRunningRecord(const JobRecord* record) {
    running_ = record;
    SyncRunningRow();
}

// The list guards the running row by its index; the record tells where that row is now.
void QueueListAdapter::SyncRunningRow() {
    list_.SetRunningRow(running_ == nullptr ? -1 : FindRowOf(*this, running_));
}

}  // namespace brisquel::jobmanager
