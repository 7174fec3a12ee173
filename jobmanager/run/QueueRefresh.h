#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jobmanager/jobs/JobRecord.h"
#include "jobmanager/run/PanelControl.h"

namespace brisquel::jobmanager {

class DriveScan;
class ProjectAtGo;

struct QueueCell {
    std::string text;
    std::uint32_t textColour = 0;
    std::uint32_t backColour = 0;
    bool operator==(const QueueCell&) const = default;
};

// What a refresh of one queue row asks the program to show.
struct QueueRefresh {
    // Job panel controls to set, by identifier; controls not listed keep their state.
    std::map<int, ControlState> controls;
    // The job-type radio position to select; -1 none.
    int jobTypeRadio = -1;
    // Repaint the quantity spin control (after it was enabled).
    bool repaintSpin = false;
    // Cells of the row to write, by column (QueueColumn); empty entries are left alone.
    std::array<std::optional<QueueCell>, 6> cells;
    // Set when a drive scan rebuilt the source drive list: its entries and the one to select.
    std::optional<std::vector<std::string>> sourceDrives;
    int sourceDriveSelection = 0;
};

// Brings the job panel and one row of the active queue in line with a job: lays out the
// panel for its JobMode, validates its files and folders (setting job->Invalid), and gives
// the row's Mode, Drive, Printer, Quantity and Status cells, errors in red. The row's
// FailedDiscs is reset to 0 when rowEnabled. A folder checked here gets a trailing "/".
//
// row < 0 or no job: every panel control hidden and disabled, no job type selected.
// A disc-to-disc job scans for source drives through scan (when given) until one is found.
// `read`, when given, is the job's project as GO has just read it: its sources are looked up
// in that reading instead of a new read of the file. GUI thread.
QueueRefresh UpdateQueue(int row, JobRecord* job, bool rowEnabled, bool advanced, DriveScan* scan,
                         const ProjectAtGo* read = nullptr);

// The Status text of a finished or pending row: "Ready" for a ticked row, else by
// FailedDiscs ("Canceled", "Finished", "Finished, %u discs failed" or, for audio, mixed and
// DVD-video jobs, "Finished. %u discs failed"), or "Stopped:" with the reason of a run that
// ended early and what the user can do about it.
std::string StatusText(const JobRecord& job, bool rowEnabled);

// The box that tells why a run did not start when its printer was refused to it (RunRefusal
// holds a PrinterRefusal), and what the user can do: where no queue shows its row.
std::string RefusedRunMessage(std::uint32_t refusal);

}  // namespace brisquel::jobmanager
