/*
 * Turns a cancelled dialog into calls on the session that delete the job, with the cancel dialog
 * shown first except where the model cancels directly; other results and dialog ids change
 * nothing.
 */
#include "driver/plugins/monitor/DialogFollowUp.h"

#include "driver/plugins/common/ModelProfile.h"

namespace brisquel::monitor {
namespace {

constexpr std::int32_t kCancelResult = 2;

bool Supported(driver::DriverFeature feature) {
    return driver::IsFeatureSupported(static_cast<std::uint32_t>(feature)) != 0;
}

void CancelAndDelete(BidiSession& session) {
    session.ShowCancelDialog();
    session.DeleteJob();
}

}  // namespace

void FollowUpDialogResult(BidiSession& session, std::uint32_t dialogId, std::int32_t result) {
    if (result != kCancelResult) return;
    switch (dialogId) {
        case kPaperJamDialog:
            // A model with direct cancel loses the job at once, with no cancel dialog before it.
            if (Supported(driver::DriverFeature::FEATURE_DIRECT_CANCEL)) {
                session.DeleteJob();
            } else {
                CancelAndDelete(session);
            }
            break;
        case kPaperOutDialog:
            CancelAndDelete(session);
            break;
        case kPaperOut2Dialog:
            // Without a second tray, cancelling this dialog leaves the job alone.
            if (Supported(driver::DriverFeature::FEATURE_SECOND_TRAY)) CancelAndDelete(session);
            break;
        default:
            break;
    }
}

}  // namespace brisquel::monitor
