/*
 * Folds the spooler's answer about a job into one status word, and decides from such a word
 * whether the job is over. The lookup result comes first; the job state matters only for a job
 * that was found.
 */
#include "devicectl/printer/JobStatusWord.h"

namespace brisquel::devicectl {

std::int32_t JobStatusWord(spooler::JobLookup lookup, spooler::JobState state) {
    using spooler::JobState;
    switch (lookup) {
        case spooler::JobLookup::Unreachable:
            return kJobStatusNoSpooler;
        case spooler::JobLookup::Unknown:
            return kJobStatusUnknownJob;
        case spooler::JobLookup::Found:
            break;
    }
    switch (state) {
        case JobState::Pending:
            return 0;
        case JobState::Held:
            return kJobStatusPaused;
        case JobState::Processing:
            return kJobStatusPrinting;
        case JobState::Stopped:
            return kJobStatusUserIntervention;
        case JobState::Canceled:
            return kJobStatusDeleted;
        case JobState::Aborted:
            return kJobStatusError;
        case JobState::Completed:
            return kJobStatusPrinted;
    }
    return 0;
}

bool LabelJobEnded(std::int32_t statusWord) {
    // -1 has every bit set, so the mask below would take it for an ended job.
    if (statusWord == kJobStatusNoSpooler) return false;
    // 87 << 16 has no low bits set, so the mask would miss it.
    if (statusWord == kJobStatusUnknownJob) return true;
    constexpr std::int32_t kEnded = kJobStatusError | kJobStatusDeleting | kJobStatusOffline |
                                    kJobStatusPrinted | kJobStatusDeleted | kJobStatusBlocked |
                                    kJobStatusUserIntervention;
    return (statusWord & kEnded) != 0;
}

}  // namespace brisquel::devicectl
