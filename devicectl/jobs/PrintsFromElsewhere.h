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
// How long the printer is still watched after that print ended at the spooler or was cancelled
// there: the printer may report holding a job a moment after the spooler reports it ended.
inline constexpr std::chrono::milliseconds kPrintFromElsewhereSettle{5000};

// Whether a spooler job's title is that of a label: the library's own printer-file jobs and
// the designer's prints carry one.
bool IsLabelTitle(std::string_view title);

// The event-log line for a print that the printer held while the label of disc `disc` (spooler
// job `labelJob`) had not yet left the spooler, and that it dropped: named after the job the
// spooler is passing on, when there is one.
std::string PrintAheadOfLabelLine(const LabelOutcomes::Hooks& labels, int labelJob, std::int32_t disc);

// Before a job hands off its first label: every print on its way to the unit's printer was
// sent from elsewhere (another program, or a run that never ended), and the printer would put
// it on the job's first disc, leaving the job's own label behind. Each goes, with a line on
// `log`: one waiting at the spooler is cancelled there; the one the spooler is passing on is
// let reach the printer, which drops it (0xDE) as it drops a refused outside print, so that
// no half-sent job is left in the printer (cancelled at the spooler only if it is not held
// within kPrintFromElsewhereWait). Once it has ended at the spooler or been cancelled there,
// the printer is watched for kPrintFromElsewhereSettle more and drops what it holds by then.
// A label's line names it as a label left by an earlier job (one killed or ended before its
// disc was printed). A job the user holds at the spooler stays. Kind 83 ticks while the
// printer is waited for. False when the job ends (the caller stopped it or the link was
// lost): jobResult then holds its result.
bool CancelPrintsFromElsewhere(JobEngine& engine, std::uintptr_t context, const LabelOutcomes::Hooks& labels,
                               const LabelOutcomes::Log& log, std::uint32_t& jobResult);

}  // namespace rondelinectrl
