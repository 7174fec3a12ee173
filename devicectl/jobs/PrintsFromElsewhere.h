#pragma once

#include <chrono>
#include <cstdint>

#include "devicectl/jobs/JobEngine.h"
#include "devicectl/jobs/LabelOutcomes.h"

namespace rondelinectrl {

// How long a print from elsewhere that the spooler is passing to the printer may take to be
// held there before it is cancelled at the spooler instead.
inline constexpr std::chrono::seconds kPrintFromElsewhereWait{60};

// Before a job hands off its first label: every print on its way to the unit's printer was
// sent from elsewhere (another program, or a run that never ended), and the printer would put
// it on the job's first disc, leaving the job's own label behind. Each goes, with a line on
// `log`: one waiting at the spooler is cancelled there; the one the spooler is passing on is
// let reach the printer, which drops it (0xDE) as it drops a refused outside print, so that
// no half-sent job is left in the printer (cancelled at the spooler only if it is not held
// within kPrintFromElsewhereWait). A job the user holds at the spooler stays. Kind 83 ticks
// while the printer is waited for. False when the job ends (the caller stopped it or the link
// was lost): jobResult then holds its result.
bool CancelPrintsFromElsewhere(JobEngine& engine, std::uintptr_t context, const LabelOutcomes::Hooks& labels,
                               const LabelOutcomes::Log& log, std::uint32_t& jobResult);

}  // namespace rondelinectrl
