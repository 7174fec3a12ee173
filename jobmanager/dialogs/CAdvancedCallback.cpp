#include "jobmanager/dialogs/CAdvanced.h"
#include "jobmanager/shared/CMessageDlg.h"
#include "platform/ui/GuiBridge.h"
#include "platform/ui/Prompter.h"

namespace brisquel::dialogs {

// Runs on the library's thread during dllGetStatus and dllPark; windows are reached through
// the bridge.
std::uint32_t CAdvanced::DoProgress(std::int32_t device, std::uint32_t kind, std::uint32_t code,
                                    std::uint32_t value, std::uintptr_t) {
    switch (kind) {
        case 28:
            return LinkTimeoutAnswer(code, value);
        case 29:
        case 31:
            covers_.PostCoverEvent(bridge_, alive_, this, appshared::CMessageDlg::StatusCaption(unitModel_),
                                   device, kind);
            return 1;
        case 93: {
            const std::string text =
                QStringLiteral(
                    "Remove CD/DVD baskets from the %1.\r\nInsert shipping pad into right "
                    "basket position.\r\nPress OK to continue.")
                    .arg(unitModel_)
                    .toStdString();
            const std::string caption = windowTitle().toStdString();
            // Without an answer (the program closing) the park is abandoned.
            return bridge_.Call<std::uint32_t>(
                [this, text, caption] { return prompter_.OkCancel(text, caption) ? 1u : 0u; }, 0u);
        }
        default:
            return 1;
    }
}

}  // namespace brisquel::dialogs
