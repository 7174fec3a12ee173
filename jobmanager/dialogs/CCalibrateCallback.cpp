/*
 * Turns the robot events that arrive during the dialog's device calls into prompts, progress
 * display and a numeric answer for the library. Kinds 57 to 62 go through the bridge with Call, so
 * the library's thread is held until the prompt is answered. Firmware progress (27) and the cover
 * events (29, 31) are only posted, and 1 is returned at once. The link time-out (28) is decided
 * from its numbers without a window, and disc events get 1 without being looked at.
 */
#include "jobmanager/dialogs/CCalibrate.h"
#include "jobmanager/shared/CMessageDlg.h"
#include "jobmanager/shared/CStartup.h"
#include "platform/ui/GuiBridge.h"
#include "platform/ui/Prompter.h"

namespace brisquel::dialogs {

namespace {
constexpr const char* kUpdatingText =
    "Updating Firmware...\r\n\r\nWARNING:  Do Not Turn off power to the unit as this may permanently damage "
    "it.";
// The marker %1 stands here twice; one QString::arg call replaces both with the unit model.
constexpr const char* kCalibrateQuestion =
    "1. Remove all CD/DVDs from\r\n    the %1 baskets. Do not\r\n    remove the %1 baskets.\r\n\r\n2. Place "
    "one "
    "CD/DVD in the burner\r\n    tray(Publisher only).\r\n\r\n    Press OK to continue.";
}  // namespace

// Runs on the library's threads during the dialog's device calls; every window is reached
// through the bridge, and questions wait for the user's answer there.
std::uint32_t CCalibrate::OnRobotEvent(std::int32_t device, std::uint32_t kind, std::uint32_t code,
                                       std::uint32_t value, std::uintptr_t) {
    const std::string caption = windowTitle().toStdString();
    // A notice has nothing to decide, so 1 is returned however the prompt ends.
    auto message = [this, caption](std::string text) {
        bridge_.Call<int>(
            [this, text, caption] {
                prompter_.Ok(text, caption, ui::PromptIcon::Information);
                return 0;
            },
            0);
        return 1u;
    };
    // OK answers 0 (go ahead), Cancel 1 (skip); with no answer the step is skipped.
    auto question = [this, caption](std::string text) {
        return bridge_.Call<std::uint32_t>(
            [this, text, caption] { return prompter_.OkCancel(text, caption) ? 0u : 1u; }, 1u);
    };
    switch (kind) {
        case 27:
            // The closure holds its own share of the alive flag, so the flag can still be read if
            // the dialog is gone when the GUI thread gets here. It has to be tested before
            // updateWindow_, which is a member of the dialog.
            bridge_.Post([this, alive = alive_, code, value] {
                if (!*alive || !updateWindow_) return;
                if (code == 1) {
                    // Text and progress are reset before the window is shown, so a second update
                    // does not begin with the "Firmware Updated" text of the first.
                    updateWindow_->SetText(kUpdatingText);
                    updateWindow_->SetProgress(0);
                    updateWindow_->show();
                } else if (code == 6) {
                    updateWindow_->SetProgress(static_cast<int>(value));
                } else if (code == 7) {
                    updateWindow_->SetText("Firmware Updated");
                } else if (code == 0x80000000) {
                    updateWindow_->hide();
                }
            });
            return 1;
        case 28:
            // With code 3, a value of 10000 is exactly 10.0 seconds and still answers 1; 10001
            // answers 0.
            return LinkTimeoutAnswer(code, value);
        case 29:
        case 31:
            covers_.PostCoverEvent(bridge_, alive_, this, appshared::CMessageDlg::StatusCaption(unitModel_),
                                   device, kind);
            return 1;
        case 57:
            return question(QString::fromLatin1(kCalibrateQuestion).arg(unitModel_).toStdString());
        case 58:
            return message("Error calibrating unit");
        case 59:
        case 62:
            return message("Calibration is complete.\r\n\r\nPress OK to continue.");
        case 60:
            return question("Place atleast one disc in the left basket\r\n\r\nPress OK to continue.");
        case 61:
            return message("Error calibrating media");
        default:
            return 1;
    }
}

std::uint32_t CCalibrate::OnDiscEvent(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                      std::uintptr_t) {
    return 1;
}

}  // namespace brisquel::dialogs
