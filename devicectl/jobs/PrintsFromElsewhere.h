#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "devicectl/jobs/JobEngine.h"
#include "devicectl/jobs/LabelOutcomes.h"

namespace rondelinectrl {

// How long a print from elsewhere that the spooler is passing to the printer may take to be
// held there before it is cancelled at the spooler instead.
inline constexpr std::chrono::seconds kPrintFromElsewhereWait{60};

// The event-log line for a print that the printer held while the label of disc `disc` (spooler
// job `labelJob`) had not yet left the spooler, and that it dropped: named after the job the
// spooler is passing on, when there is one.
std::string PrintAheadOfLabelLine(const LabelOutcomes::Hooks& labels, int labelJob, std::int32_t disc);

// Before a job hands off its first label: every print on its way to the unit's printer was
// not sent by this job, and the printer would put it on the job's first disc, leaving the
// job's own label behind. Each goes, with a line on `log`: one waiting at the spooler is
// cancelled there. For the one the spooler is passing on, the printer's daemon says whether
// it went to the printer (the run holds the printer, LabelOutcomes::Hooks::feed): one
// that did not is cancelled at the spooler; one that did is held there and dropped (0xDE)
// however late the printer reports it, within kPrintFromElsewhereWait (then it is cancelled
// at the spooler). When that cannot be told, the printer is read until the spooler ends the
// job, once more after that, and dropped if it holds a print. A print is named from what the
// library knows of it (its own labels by their spooler jobs), never from its title. A job the
// user holds at the spooler stays, and so does one that reached the spooler during the run
// (its id above LabelOutcomes::Hooks::highestJobBeforeHold) and did not go to the printer: the
// daemon keeps it at the spooler until the run has ended. Kind 83 ticks while the printer is waited for.
// False when the job ends (the caller stopped it or the link was lost): jobResult then holds its result.
bool CancelPrintsFromElsewhere(JobEngine& engine, std::uintptr_t context, const LabelOutcomes::Hooks& labels,
                               const LabelOutcomes::Log& log, std::uint32_t& jobResult);

}  // namespace rondelinectrl
