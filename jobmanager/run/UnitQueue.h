#pragma once

#include <cstdint>
#include <string_view>

#include "jobmanager/jobs/JobRecord.h"

namespace brisquel::jobmanager {

// Columns of a unit's queue list.
enum QueueColumn : int {
    kColumnEnable = 0,
    kColumnMode = 1,
    kColumnDrive = 2,
    kColumnPrinter = 3,
    kColumnQuantity = 4,
    kColumnStatus = 5,
};

// Cell colours as 0x00BBGGRR words (red in the low byte), as the list's cell writer takes them.
inline constexpr std::uint32_t kCellBlack = 0x000000;
inline constexpr std::uint32_t kCellWhite = 0xFFFFFF;
inline constexpr std::uint32_t kCellRed = 0x0000FF;

// One unit's job queue as the run needs it. The program implements it over the unit's queue
// list; tests with a plain vector of rows.
//
// Every member is called on the GUI thread only: the go thread reaches the queue through
// InvokeOnGui (EventSink.h). Row indexes outside 0..RowCount()-1 are answered with false,
// null or nothing changed.
class UnitQueue {
public:
    virtual ~UnitQueue() = default;

    virtual int RowCount() const = 0;
    // The Enable check box of column 0.
    virtual bool GetCheck(int row) const = 0;
    virtual void SetCheck(int row, bool ticked) = 0;
    // The row's job, owned by the queue; null for a row without one. The pointer stays
    // valid while the row exists (a row moves with its record).
    virtual JobRecord* GetRowData(int row) = 0;
    virtual void SetCell(int row, int column, std::string_view text, std::uint32_t textColour,
                         std::uint32_t backColour) = 0;
    // A progress bar in the row's Status cell, its progress text on and no fixed text.
    virtual void SetProgress(int row) = 0;
    virtual void RemoveProgress(int row) = 0;
    // Moves a row; refused (false) when either index is outside the list or when
    // CanMoveRow (QueueRowRules.h) refuses it for the running row.
    virtual bool MoveRow(int from, int to) = 0;
    // The running row is the row that holds this record (null: none). It cannot be moved
    // or deleted, no row moves above it and a new row goes below it (QueueRowRules.h).
    virtual void SetRunningRecord(const JobRecord* record) = 0;
};

// Index of the row holding that record, -1 when none does.
int FindRowOf(UnitQueue& queue, const JobRecord* record);

}  // namespace brisquel::jobmanager
