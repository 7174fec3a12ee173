/*
 * Decides before printing whether a job may go on, asking the user where the printer needs
 * attention. For a printer that is not remote it first syncs the stored state, then compares the
 * stored product identifier and the cover state, so the later tests read what the sync left in the
 * settings. The offer to set up cartridges comes last and is made for remote printers as well.
 * Where the user cancels or the model is wrong, the job is deleted here, before false is returned.
 */
#include "driver/plugins/render/PrePrintChecks.h"

#include "driver/plugins/common/DriverFiles.h"
#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/MonitorPipeMessage.h"
#include "driver/plugins/common/PrinterQueue.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/render/StatusSync.h"

namespace brisquel::driver {
namespace {

// Stands for an identifier that is not stored; the model test is then skipped.
constexpr std::uint32_t kNeverSet = 0xFFFFFFFF;
constexpr std::uint32_t kCoverOpen = 4;
constexpr std::int32_t kAnswerRetry = 1;

bool IsCommFailure(std::uint32_t pipeResult) {
    return pipeResult == kPipeFailed || pipeResult == kPipeNoReply;
}

void DeleteJob(const PrePrintJob& job) {
    job.spooler.CancelJob(job.jobId);
}

}  // namespace

bool RunPrePrintChecks(const PrePrintJob& job) {
    const PrinterSettings settings(job.printer.name, job.lockBudget);
    const bool bidi = IsBidiPrinter(job.printer);
    const bool networkPort = IsNetworkPort(PortName(job.printer));

    if (!IsRemotePrinter(job.printer)) {
        if (bidi && !networkPort &&
            IsFeatureSupported(static_cast<std::uint32_t>(DriverFeature::FEATURE_BIDI)) != 0) {
            // Only a printer that cannot be reached is worth a question; other sync failures
            // leave the stored state as it is and the checks go on with it.
            for (SyncResult sync = SyncBidiStatus(job.channel, settings);
                 !sync.ok && IsCommFailure(sync.pipeResult); sync = SyncBidiStatus(job.channel, settings)) {
                const std::int32_t answer = job.prompts.Ask(kCommNotAvailableDialog);
                if (answer == kAnswerCancel) {
                    DeleteJob(job);
                    return false;
                }
                // Retry runs the sync again; an answer that is neither retry nor cancel goes on
                // with the stored state.
                if (answer != kAnswerRetry) break;
            }
        }

        const std::uint32_t identifier = settings.ReadDword("ProductIdentifier").value_or(kNeverSet);
        if (identifier != kNeverSet && identifier != GetDeviceID() && !networkPort) {
            DeleteJob(job);
            // The answer is not used: the job is already deleted when the question is asked.
            job.prompts.Ask(kPrinterNotAttachedDialog);
            return false;
        }

        if (settings.ReadDword("PrinterStatus").value_or(0) == kCoverOpen && !networkPort) {
            for (;;) {
                const std::int32_t answer = job.prompts.Ask(kCoverOpenDialog);
                // Asked after the dialog returns, so it shows the cover as the user left it. A
                // query that fails does not count as open.
                const ItemResult state = GetItem(job.channel, items::kPrinterState);
                const bool stillOpen = state.ok && state.value == kCoverOpen;
                if (answer == kAnswerCancel) {
                    DeleteJob(job);
                    // Clears the stored 4, which would otherwise bring up the dialog for the next
                    // job by itself.
                    settings.WriteDword("PrinterStatus", 0);
                    return false;
                }
                if (answer != kAnswerRetry) break;  // nobody saw the dialog: the job goes on
                // Retry with the cover still open asks again; once it is closed the stored state
                // is cleared and the job goes on.
                if (!stillOpen) {
                    settings.WriteDword("PrinterStatus", 0);
                    break;
                }
            }
        }
    }

    if (ReadOption(job.printer.makeAndModel, "PostInstallDialogs", false)) return true;

    std::uint32_t alignNeed = 0;
    if (settings.ReadAlignNeed(&alignNeed) && alignNeed != 0 && !networkPort &&
        job.prompts.Ask(kCartridgeSetupDialog) == 1) {
        DeleteJob(job);
        // The wizard starts only after the other jobs are paused; a queue without bidi has no such
        // step.
        if (bidi && !settings.PauseOtherJobs(job.spooler)) return false;
        job.prompts.Start(kCartridgeWizardDialog);
    }
    return true;
}

}  // namespace brisquel::driver
