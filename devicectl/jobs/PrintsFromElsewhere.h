#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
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

// The words for what held up the label of spooler job `labelJob` at the spooler: the job the
// spooler was passing on ahead of it, named with its owner (" Print job N (...) of user U was
// ahead of it at the spooler ..."); empty when no other job was being passed on.
std::string WhatHeldTheLabel(const LabelOutcomes::Hooks& labels, int labelJob);

// As a run that held the printer ends: one event-log line for each print that reached the
// spooler during the run and is none of its labels, of another user than the run's, named
// with its owner: it waited at the spooler and goes to the printer after the run, as an outside
// print (the site's setting then says whether it is asked about, printed or refused). The run's
// own user's prints are left to the daemon's and the spooler's words. Nothing when there is none.
void NamePrintsKeptForAfterTheRun(const LabelOutcomes::Hooks& labels, const LabelOutcomes::Log& log);

// How long, after the printer last showed a print it held, its daemon may take to say that
// nothing from elsewhere is in the printer any more, before the job stops short of its first
// label.
inline constexpr std::chrono::seconds kPrinterClearedWait{60};
// The prints from elsewhere one job clears from the printer at most (a printer that keeps
// reporting a print after that many must not hold the job).
inline constexpr int kMaxPrintsCleared = 256;

// Whether the daemon's word on what the printer may hold (kHolds* bits of
// driver/plugins/common/PortClaimMessage.h) says something from elsewhere may be there. A word
// without kHoldsTells (an older daemon), or none, says nothing.
bool PrinterMayHoldOutside(const std::optional<std::uint32_t>& holds);

// Before a job hands off its first label, while it holds the unit's printer: when the daemon
// said as the job took the printer that something from elsewhere reached it since it was last
// empty (LabelOutcomes::Hooks::holdsAsTaken, PrinterMayHoldOutside), every print the printer
// holds (status bit 0x40) is dealt with as the idle step deals with an outside print: the
// caller is asked once (kind 37: the site's setting, or its user), and each print is either
// discarded (0xDE: refused, or nobody to ask) or printed on a disc of its own (0x34, kinds 38 to
// 40 as for the idle step's outside print; that disc goes to the output basket and is no disc of
// the job). The daemon is then asked again (LabelOutcomes::Hooks::holdsNow), with kind 83 ticks,
// until it says nothing from elsewhere is in the printer: true, the first label may go. One
// line on `log` says what was found, one what was done. When the daemon does not say so within
// kPrinterClearedWait of the last print the printer showed, or the printer shows more than
// kMaxPrintsCleared, the job ends before its first label (false, jobResult 0), with its line;
// so does a Stop. Without the daemon's word as the job took the printer nothing is done.
bool ClearWhatThePrinterHolds(JobEngine& engine, std::uintptr_t context, const LabelOutcomes::Hooks& labels,
                              const LabelOutcomes::Log& log, std::uint32_t& jobResult);

// Before a job hands off its first label: every print on its way to the unit's printer was
// not sent by this job, and the printer would put it on the job's first disc, leaving the
// job's own label behind. Each goes, with a line on `log`: one waiting at the spooler is
// cancelled there. For the one the spooler is passing on, the printer's daemon says whether
// it went to the printer (the run holds the printer, LabelOutcomes::Hooks::feed): one
// that did not is cancelled at the spooler; one that did is held there and dropped (0xDE)
// however late the printer reports it, within kPrintFromElsewhereWait (then it is cancelled
// at the spooler); one whose document the daemon cut short (a run taking the printer stops a
// print under way between its commands) is judged by one reading of the printer, dropped if
// held, named either way and cancelled at the spooler if it has not ended there. When that
// cannot be told, the printer is read until the spooler ends the job, once more after that,
// and dropped if it holds a print. A print is named from what the
// library knows of it (its own labels by their spooler jobs), never from its title. A job the
// user holds at the spooler stays, and so does one that reached the spooler during the run
// (its id above LabelOutcomes::Hooks::highestJobBeforeHold) and did not go to the printer: the
// daemon keeps it at the spooler until the run has ended. Kind 83 ticks while the printer is waited for.
// Then what the printer itself holds from elsewhere goes (ClearWhatThePrinterHolds).
// False when the job ends (the caller stopped it or the link was lost): jobResult then holds its result.
bool CancelPrintsFromElsewhere(JobEngine& engine, std::uintptr_t context, const LabelOutcomes::Hooks& labels,
                               const LabelOutcomes::Log& log, std::uint32_t& jobResult);

}  // namespace rondelinectrl
