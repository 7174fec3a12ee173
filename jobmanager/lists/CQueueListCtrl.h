#pragma once

#include <QPointer>
#include <array>
#include <atomic>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "jobmanager/jobs/JobRecord.h"
#include "jobmanager/lists/CXListCtrl.h"

namespace brisquel {
class TraceWriter;
}

namespace brisquel::lists {

class CListCtrlBuddy;

// The widths of the queue's six columns for a list `listWidth` pixels wide: of the width
// less 2, 8, 8, 15, 15 and 6 sixty-fourths, and the rest less 2 for the status column.
std::array<int, 6> QueueColumnWidths(int listWidth);

// The job queue of one unit: one row per job in run order, each row owning its JobRecord
// (the row data is the record's address), with the queue's columns, new job rows with the
// user's failure-label choices, the guard for the row whose job is running, and the queue
// toolbar. GUI thread only; the go thread's running row is the one value other threads set.
class CQueueListCtrl : public CXListCtrl {
    Q_OBJECT
public:
    enum Column : int { kEnable = 0, kMode = 1, kDrive = 2, kPrinter = 3, kQuantity = 4, kStatus = 5 };

    explicit CQueueListCtrl(QWidget* parent = nullptr, TraceWriter* trace = nullptr);
    // Frees every row's record, the running row's too.
    ~CQueueListCtrl() override;

    // Sets up the list once: styles, the six columns, the header's check box pictures
    // (column 0 unchecked) and the toolbar. Without a toolbar given, the parent's own
    // CListCtrlBuddy child (if any) serves as the toolbar.
    void InitListCtrl(CListCtrlBuddy* toolbar = nullptr);

    // Inserts a new job where NewJobInsertRow puts it (below the selected row, never at or
    // above the running row), selects it and returns its index.
    int AddNewJob(std::string_view text);
    int AddRow(std::string_view text) override { return AddNewJob(text); }
    bool CanMoveRow(int from, int to) override;
    bool OnDeleteRow(int row) override;

    // Shows or hides the list together with its toolbar; a shown list's toolbar acts on it.
    void ShowList(bool show);

    // Sets the cell's tooltip and text to `text` and its colours (invalid: the list's own).
    bool SetCellAndTip(int row, int column, std::string_view text, QColor textColour,
                       QColor backgroundColour);

    // The row's job (null out of range); owned by the list.
    jobmanager::JobRecord* GetJob(int row) const;

    // The row whose job the go thread runs, -1 when none.
    void SetRunningRow(int row) { runningRow_.store(row); }
    int GetRunningRow() const { return runningRow_.load(); }

    CListCtrlBuddy* Toolbar() const { return toolbar_; }

private:
    TraceWriter* trace_;
    std::atomic<int> runningRow_{-1};
    QPointer<CListCtrlBuddy> toolbar_;
    std::unordered_map<const jobmanager::JobRecord*, std::unique_ptr<jobmanager::JobRecord>> jobs_;
};

}  // namespace brisquel::lists
