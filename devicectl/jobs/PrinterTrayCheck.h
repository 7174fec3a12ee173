#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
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
// Kind 83 ticks until the printer holds the label job (status bit 0x40), unless the move that
// brought the disc already reported it. What the printer holds is known by its spooler job:
// while the run holds the printer, its daemon says whether the label's job went to the printer
// (LabelOutcomes::Hooks::feed), and nothing else can have; otherwise the spooler says whether
// the label has left it. A print held that is not the label is dropped (0xDE), with its line
// on `log`, and the wait goes on. A held label the daemon says was cut short or not alone on
// the printer (SpoiledLabelWords) is lost like one that never came. The label's spooler job is
// watched meanwhile: one that the spooler stopped, cancelled or aborted will never reach the
// printer (the reason says so, or that the daemon could not serve its filter's requests when it
// says that: UnservedLabelWords), and one not held within kHeldLabelWait is given up. A lost
// label's job is cancelled at the spooler and withdrawn from the daemon; a print the printer
// holds then is dropped. The
// label leaves the count of prints sent unless it may still reach the printer (the daemon says
// it went there, or the spooler refused to cancel a job it still has; the reason then says
// so). `disc` (from 1) names the disc in the reason, an event-log line. A Stop (kind 83
// answered 0) ends the job with the label withdrawn the same way and a line on `log`.
HeldLabel WaitForHeldLabel(JobEngine& engine, std::uint32_t moveResult, std::uintptr_t context,
                           const LabelOutcomes::Hooks& labels, const LabelOutcomes::Log& log,
                           std::int32_t disc, std::string& reason, std::uint32_t& jobResult);

// Withdraws the label handed off last, whose disc will not be printed: its job is cancelled at
// the spooler and withdrawn from the daemon, and a print the printer holds is dropped (0xDE).
// It leaves the count of prints sent unless it may still reach the printer; `reason` gains a
// sentence saying what became of it. False when the job ends (jobResult holds its result).
bool WithdrawLabel(JobEngine& engine, std::uintptr_t context, const LabelOutcomes::Hooks& labels,
                   std::string& reason, std::uint32_t& jobResult);

// Whether a print the printer holds is the label handed off last, for a print move in doubt
// (SettleMoveInDoubt): while the run holds the printer its daemon says whether that label's
// job went to the printer, and nothing else goes there; when it cannot tell, the label is
// taken as the one held (the run hands off no label before the print before it is settled).
std::function<bool()> HeldIsLastLabel(const LabelOutcomes::Hooks& labels);

// The move that put the disc on the printer tray, when nothing has seen it done yet (a pick
// onto the tray: only the tray's close shows its disc).
struct TrayLoad {
    ActionByte move;
    std::uint32_t flags;
};

// Closes the printer tray and checks that a disc lies on it; while none is detected the tray
// opens again and the user is asked (kinds 53 to 56). Without a robot record nobody can
// answer, so the tray is cycled a bounded number of times before the job gives up. With
// `loadedBy`, an empty tray is first that move in doubt (SettleContradictedMove): it is sent
// again before anyone is asked to put a disc there.
bool CheckPrinterTray(JobEngine& engine, std::uint32_t& jobResult, std::optional<TrayLoad> loadedBy = {});

}  // namespace rondelinectrl
