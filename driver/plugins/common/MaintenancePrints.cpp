/*
 * Runs the nozzle check and alignment prints as retry loops over the hooks. Each round looks up
 * the file for the current cartridge class, checks that it exists, prepares the printer when the
 * pipe is used, and sends. A failed send leads to the retry box, and the alignment also updates
 * the stored settings.
 */
#include "driver/plugins/common/MaintenancePrints.h"

#include "driver/plugins/common/AlignmentModels.h"
#include "driver/plugins/common/MaintenanceFiles.h"
#include "driver/plugins/common/MaintenanceFlow.h"
#include "driver/plugins/common/ModelProfile.h"

namespace brisquel::driver {
namespace {

bool Send(const MaintenancePrintHooks& hooks, const std::filesystem::path& file) {
    // A missing hook or empty path counts as a failed send, so it ends in the retry question.
    const auto& send = hooks.throughPipe ? hooks.sendThroughPipe : hooks.sendAsJob;
    return !file.empty() && send && send(file);
}

// Our own placeholder streams never reach a printer: only the maker's files, where installed.
bool Installed(const MaintenancePrintHooks& hooks, const std::filesystem::path& file) {
    // With the error code overload a file system error does not throw; the file then counts as
    // missing.
    std::error_code ec;
    if (!file.empty() && std::filesystem::is_regular_file(file, ec)) return true;
    if (hooks.filesMissing) hooks.filesMissing(kMaintenanceFilesMissing);
    return false;
}

bool Retry(const MaintenancePrintHooks& hooks, int stringId) {
    return hooks.retryCancel && hooks.retryCancel(stringId);
}

}  // namespace

bool RunNozzleCheck(const PrinterSettings& settings, const MaintenancePrintHooks& hooks) {
    for (;;) {
        // Looked up again in each round, so a retry after a cartridge change sends the file of the
        // new class.
        const auto file =
            MaintenanceFilePath(MaintenanceAction::NozzleCheck, settings.CurrentCartridgeClass());
        if (!Installed(hooks, file)) return false;
        // An unset waitReady counts as not ready, and this ends the check without the retry box.
        if (hooks.throughPipe && !(hooks.waitReady && hooks.waitReady())) return false;
        if (Send(hooks, file)) return true;
        if (!Retry(hooks, kStringNozzleError)) return false;
    }
}

AlignmentPrintResult RunAlignmentPrint(const PrinterSettings& settings, const MaintenancePrintHooks& hooks,
                                       const std::function<std::optional<std::uint32_t>()>& askIdentifier,
                                       const std::function<bool()>& resumeJobs) {
    for (;;) {
        const auto file = MaintenanceFilePath(MaintenanceAction::Alignment, settings.CurrentCartridgeClass());
        if (!Installed(hooks, file)) return AlignmentPrintResult::FilesMissing;
        if (hooks.throughPipe) {
            const std::optional<std::uint32_t> identifier = askIdentifier ? askIdentifier() : std::nullopt;
            // No answer is not a mismatch: only an identifier that was read and differs stops the
            // print, before any setting is written.
            if (identifier && *identifier != GetDeviceID()) return AlignmentPrintResult::NotAttached;
            if (!(hooks.waitReady && hooks.waitReady())) {
                // Clears the pending alignment before resumeJobs runs, so resumed jobs do not find
                // it still set.
                settings.WriteAlignNeed(0);
                if (resumeJobs) resumeJobs();
                return AlignmentPrintResult::NotReady;
            }
        }
        if (Send(hooks, file)) {
            settings.WriteAlignNeed(0);
            settings.WriteDword(kUseDefaultValues, 0);
            return AlignmentPrintResult::Printed;
        }
        // Giving up here leaves AlignNeed untouched, unlike the not-ready case, so a pending
        // alignment stays pending.
        if (!Retry(hooks, kStringAlignError)) return AlignmentPrintResult::Cancelled;
    }
}

}  // namespace brisquel::driver
