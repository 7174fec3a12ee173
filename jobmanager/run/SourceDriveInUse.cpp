/*
 * Words the message that names the source drive's holder, and uses it to refuse GO for a queue
 * with a ticked disc-to-disc row.
 */
#include "jobmanager/run/SourceDriveInUse.h"

#include "jobmanager/jobs/JobRecord.h"
#include "jobmanager/run/RunUi.h"
#include "jobmanager/run/UnitQueue.h"

namespace brisquel::jobmanager {

std::string SourceDriveInUseText(const RunUi& ui, const SourceDriveClaim::Holder& holder) {
    const std::string drive = ui.SourceDriveName(holder.drive);
    const std::string unit = ui.UnitName(holder.unit);
    // Drive entries count from 0 but are shown from 1, so entry 0 reads "number 1"; a unit's
    // number is shown unchanged.
    return "the source drive " + (drive.empty() ? "number " + std::to_string(holder.drive + 1) : drive) +
           " is in use by " + (unit.empty() ? "unit " + std::to_string(holder.unit) : "the unit " + unit) +
           "'s disc-to-disc job";
}

std::optional<std::string> SourceDriveRefusal(UnitQueue& queue, int unit, const SourceDriveClaim& claim,
                                              const RunUi& ui) {
    // One copy serves both the test and the message, so a go thread that releases the claim
    // meanwhile cannot change the holder between them.
    const std::optional<SourceDriveClaim::Holder> holder = claim.Current();
    if (!holder || holder->unit == unit) return std::nullopt;
    for (int row = 0; row < queue.RowCount(); ++row) {
        const JobRecord* job = queue.GetRowData(row);
        if (!queue.GetCheck(row) || !job || job->JobMode != kJobDiscToDisc) continue;
        std::string text = SourceDriveInUseText(ui, *holder);
        // The shared text starts in lower case to fit inside a sentence; here it opens one.
        text[0] = 'T';
        return text +
               ".\r\nOne disc-to-disc job at a time reads a source disc: press GO again when that job "
               "has ended.";
    }
    return std::nullopt;
}

}  // namespace brisquel::jobmanager
