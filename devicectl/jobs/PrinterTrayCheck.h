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
// How long the printer is still watched after a label was given up: it may report holding
// the label a moment after the spooler ended or cancelled its job.
inline constexpr std::chrono::milliseconds kHeldLabelSettle{5000};

// Kind 83 ticks until the printer holds the label job (status bit 0x40), unless the move
// that brought the disc already reported it. The label's spooler job (the last one handed
// off, through `labels`) is watched meanwhile: one that the spooler stopped, cancelled or
// aborted will never reach the printer, and one not held within kHeldLabelWait is given up.
// A lost label's job is cancelled at the spooler, and a print the printer holds within
// kHeldLabelSettle after that is discarded, so that it cannot land on the next disc. The label
// leaves the count of prints sent unless the spooler refused to cancel a job it still has
// (the reason then says so). `disc` (from 1) names the disc in the reason, an event-log line.
// A print held while the label has not yet left the spooler is another print: the printer
// drops it (0xDE), with its line on `log`, and the wait goes on.
HeldLabel WaitForHeldLabel(JobEngine& engine, std::uint32_t moveResult, std::uintptr_t context,
                           const LabelOutcomes::Hooks& labels, const LabelOutcomes::Log& log,
                           std::int32_t disc, std::string& reason, std::uint32_t& jobResult);

// Closes the printer tray and checks that a disc lies on it; while none is detected the tray
// opens again and the user is asked (kinds 53 to 56). Without a robot record nobody can
// answer, so the tray is cycled a bounded number of times before the job gives up.
bool CheckPrinterTray(JobEngine& engine, std::uint32_t& jobResult);

}  // namespace rondelinectrl
