#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "devicectl/jobs/JobEngine.h"

namespace rondelinectrl {

// The two steps before a disc on the printer tray is printed, shared by the jobs that print
// one disc at a time. Both give false when the job ends; jobResult then holds its result.

// What the wait for a disc's label came to.
enum class HeldLabel {
    Held,     // the printer holds it: the disc may be printed
    Lost,     // it will not come: the disc cannot be printed (the reason is given)
    JobEnds,  // the caller stopped the job, or the link was lost (jobResult holds the result)
};

// How long the printer may take to hold a label after the disc reached its tray.
inline constexpr std::chrono::seconds kHeldLabelWait{180};

// Kind 83 ticks until the printer holds the label job (status bit 0x40), unless the move
// that brought the disc already reported it. The label's spooler job (the last one handed
// off, through `labels`) is watched meanwhile: one that the spooler stopped, cancelled or
// aborted will never reach the printer, and one not held within kHeldLabelWait is given up.
// A lost label's job is cancelled at the spooler, and a print the printer took after all is
// discarded, so that it cannot land on the next disc. `disc` (from 1) names the disc in the
// reason, an event-log line.
HeldLabel WaitForHeldLabel(JobEngine& engine, std::uint32_t moveResult, std::uintptr_t context,
                           const LabelOutcomes::Hooks& labels, std::int32_t disc, std::string& reason,
                           std::uint32_t& jobResult);

// Closes the printer tray and checks that a disc lies on it; while none is detected the tray
// opens again and the user is asked (kinds 53 to 56). Without a robot record nobody can
// answer, so the tray is cycled a bounded number of times before the job gives up.
bool CheckPrinterTray(JobEngine& engine, std::uint32_t& jobResult);

}  // namespace rondelinectrl
