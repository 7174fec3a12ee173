#pragma once

#include "jobmanager/run/UnitQueue.h"

namespace brisquel::lists {
class CQueueListCtrl;
}

namespace brisquel::jobmanager {

// A unit's queue list as the run sees it. GUI thread only.
class QueueListAdapter final : public UnitQueue {
public:
    explicit QueueListAdapter(lists::CQueueListCtrl& list) : list_(list) {}

    int RowCount() const override;
    bool GetCheck(int row) const override;
    void SetCheck(int row, bool ticked) override;
    JobRecord* GetRowData(int row) override;
    void SetCell(int row, int column, std::string_view text, std::uint32_t textColour,
                 std::uint32_t backColour) override;
    void SetProgress(int row) override;
    void RemoveProgress(int row) override;
    bool MoveRow(int from, int to) override;
    void SetRunningRecord(const JobRecord* record) override;

    // True while the run moves a row: the list's selection changes then are not the user's.
    bool Moving() const { return moving_; }

private:
    bool Valid(int row) const { return row >= 0 && row < RowCount(); }
    void SyncRunningRow();
    lists::CQueueListCtrl& list_;
    const JobRecord* running_ = nullptr;
    bool moving_ = false;
};

}  // namespace brisquel::jobmanager
