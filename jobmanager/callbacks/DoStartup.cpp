/*
 * Turns the events of a unit's start-up into window updates and user questions, and returns the
 * answer to each event. The outer switch picks the event kind; start-up and link-timeout events
 * are split again by code. Plain news is posted to the window and answered with 1, while questions
 * go through Ask, whose result usually decides the return value. Kinds and codes without a case of
 * their own also return 1. The link-timeout branch keeps its next asking point in startupAskAtMs_
 * between calls.
 */
#include <string>

#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/callbacks/DeviceCallbacks.h"
#include "jobmanager/callbacks/StartupTexts.h"

namespace brisquel::jobmanager {

namespace Kind = rondelinectrl::RobotEventKind;
namespace Startup = rondelinectrl::StartupCode;
using rondelinectrl::CallbackAnswer::AcceptFirmwareUpdate;
using ui::PromptAnswer;
using ui::PromptButtons;

std::uint32_t DeviceCallbacks::DoStartup(std::int32_t device, std::uint32_t kind, std::uint32_t code,
                                         std::uint32_t value, std::uintptr_t) {
    // Once abandoned, each event is answered with 0 before anything is traced, posted or asked.
    if (abandoned_.load()) return 0;
    Trace("DoStartup", device, -1, kind, code, value);
    CallbackUi* ui = &ui_;
    const std::string& model = options_.unitModel;
    switch (kind) {
        case Kind::Startup:
            switch (code) {
                case Startup::STARTUP_START:
                    ui_.Post([ui] {
                        ui->ShowStartupWindow(true);
                        ui->SetStartupText("Searching for hardware...");
                        ui->SetStartupProgress(0);
                    });
                    return 1;
                case Startup::STARTUP_FOUNDAUTOPRINTER:
                case Startup::STARTUP_FOUNDCOMPORT:
                case Startup::STARTUP_FOUNDDRIVE:
                    // The text is built here and moved into the task, so the task owns its string
                    // and needs neither code nor model later.
                    ui_.Post([ui, text = FoundDeviceText(code, model)] { ui->SetStartupText(text); });
                    return 1;
                case Startup::STARTUP_UPDATEAVAILABLE: {
                    const auto answer = Ask(FirmwareUpdateQuestion(model), PromptButtons::OkCancel);
                    // Any answer but Ok declines the update with 0; the warning text is posted
                    // only once the user has agreed.
                    if (answer != PromptAnswer::Ok) return 0;
                    ui_.Post([ui] { ui->SetStartupText(std::string(kFirmwareUpdateWarning)); });
                    return AcceptFirmwareUpdate;
                }
                case Startup::STARTUP_UPDATEPROGRESS:
                    ui_.Post([ui, value] { ui->SetStartupProgress(static_cast<int>(value)); });
                    return 1;
                case Startup::STARTUP_UPDATECOMPLETE:
                    ui_.Post([ui] { ui->SetStartupText("Firmware Updated"); });
                    return 1;
                case Startup::STARTUP_CLOSE:
                    ui_.Post([ui] { ui->ShowStartupWindow(false); });
                    return 1;
                default:
                    return 1;
            }
        // The unit does not answer its link (it hangs, or is switched off behind a working
        // bridge): the search waits for it, the window says so, and after a while the user
        // decides whether it waits on.
        case Kind::LinkTimeout:
            switch (code) {
                case 1:
                    // Code 1 sets the asking point back to its first value, so an extension
                    // granted in an earlier silence does not delay the next question.
                    startupAskAtMs_.store(kStartupSilenceAskMs);
                    return 1;
                case 3: {
                    ui_.Post([ui, text = UnitSilentText(model, value / 1000)] { ui->SetStartupText(text); });
                    // value is the silence in milliseconds; below the asking point only the window
                    // text changes.
                    if (value < startupAskAtMs_.load()) return 1;
                    const auto answer = Ask(UnitSilentQuestion(model, value / 1000), PromptButtons::OkCancel);
                    if (answer != PromptAnswer::Ok) return 0;
                    // Ok moves the asking point on from the current silence. If the constant were
                    // 60000, an Ok at 61000 would bring the next question at 121000.
                    startupAskAtMs_.store(value + kStartupSilenceAskMs);
                    return 1;
                }
                case 4:
                    ui_.Post([ui] { ui->SetStartupText("Searching for hardware..."); });
                    return 1;
                default:
                    return 1;
            }
        case Kind::CoverOpened:
            ui_.Post([ui] { ui->SetStartupText("Unit cover is open.  Close to continue"); });
            return 1;
        case Kind::InkButton:
            // The answer is inverted here: Yes returns 0 and anything else 1. CalibrateAsk does
            // the same with Ok.
            return Ask(std::string(kAlignCartridgesQuestion), PromptButtons::YesNo) == PromptAnswer::Yes ? 0
                                                                                                         : 1;
        case Kind::CalibrateAsk:
            return Ask(CalibrateQuestion(model), PromptButtons::OkCancel) == PromptAnswer::Ok ? 0 : 1;
        case Kind::CalibrateFailed:
            Ask("Error calibrating unit", PromptButtons::Ok);
            return 1;
        case Kind::CalibrateAccepted:
            Ask("Calibration is complete.\r\n\r\nPress OK to continue.", PromptButtons::Ok);
            return 1;
        default:
            return 1;
    }
}

}  // namespace brisquel::jobmanager
