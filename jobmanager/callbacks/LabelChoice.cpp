/*
 * Picks the label file for a disc in two steps: the result selects which failure setting and
 * printer file of the job apply, then the setting selects the file.
 */
#include "jobmanager/callbacks/LabelChoice.h"

#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/jobs/JobRecord.h"

namespace brisquel::jobmanager {

std::optional<std::string> ChooseLabelFile(std::uint32_t result, const JobRecord& job,
                                           const std::filesystem::path& dataFolder) {
    std::int32_t setting = 0;
    const std::string* prnFile = nullptr;
    if (result == rondelinectrl::BurnerResult::KitCallFailed) {
        setting = job.FailedBurn;
        prnFile = &job.FailedBurnPRN;
    } else if (result == rondelinectrl::BurnerResult::OtherFailure) {
        setting = job.FailedOther;
        prnFile = &job.FailedOtherPRN;
    } else {
        // A result that is neither failure returns here, so the switch below runs only with
        // prnFile set and may dereference it.
        return job.LabelFile;
    }
    switch (setting) {
        case kFailurePrintJobLabel:
            return job.LabelFile;
        case kFailurePrintReject:
            return (dataFolder / "reject.prn").string();
        case kFailurePrintNothing:
            return (dataFolder / "blank.prn").string();
        case kFailurePrintPrnFile:
            // Returned as the job holds it; the data folder is not put in front.
            return *prnFile;
        default:
            return std::nullopt;
    }
}

}  // namespace brisquel::jobmanager
