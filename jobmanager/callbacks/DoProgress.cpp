#include <mutex>
#include <string>

#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/callbacks/DeviceCallbacks.h"
#include "jobmanager/callbacks/LabelChoice.h"
#include "jobmanager/callbacks/ProgressTexts.h"
#include "jobmanager/callbacks/RobotErrorText.h"
#include "jobmanager/jobs/JobRecord.h"
#include "jobmanager/run/RunSettings.h"

namespace brisquel::jobmanager {

namespace Kind = rondelinectrl::RobotEventKind;
using rondelinectrl::CallbackAnswer::Abort;
using rondelinectrl::CallbackAnswer::Continue;
using ui::PromptAnswer;
using ui::PromptButtons;

namespace {

constexpr std::uint32_t kContinueShown = 0x1000000;
constexpr std::uint32_t kCancelShown = 0x2000000;
constexpr int kQueueStatusTarget = 1;

// The answers a unit error offers, from its action word. An action that names none (a plain
// control move: the reset's end of run, a clear) still waits on the error until it is
// answered, so its question offers both: with no button it would hold the run, silent, until
// the library gives it up an hour later.
std::uint32_t OfferedAnswers(std::uint32_t code) {
    const std::uint32_t offered = code & (kContinueShown | kCancelShown);
    return offered != 0 ? offered : kContinueShown | kCancelShown;
}

}  // namespace

std::uint32_t DeviceCallbacks::GoOn(int device) const {
    return flags_.cancel[static_cast<std::size_t>(device)].load() != 0 ? 0 : 1;
}

bool DeviceCallbacks::RunEnding(int unit) const {
    if (unit < 0 || unit >= kMaxUnits) return false;
    const auto u = static_cast<std::size_t>(unit);
    const bool stopped = flags_.runState[u].load() == kRunIdle;
    const bool cancelled = flags_.cancel[u].load() != 0;
    // The go thread told to end, or the unit's worker stopped for good (a quit stops the idle
    // watch too).
    return (flags_.busy[u].load() != 0 && (stopped || cancelled)) || (stopped && cancelled);
}

bool DeviceCallbacks::Finishing(int unit) const {
    const auto u = static_cast<std::size_t>(unit);
    return flags_.busy[u].load() != 0 && flags_.runState[u].load() == kRunIdle &&
           flags_.cancel[u].load() == 0;
}

bool DeviceCallbacks::GiveUpWait(int unit, std::uint32_t waitedMs, bool move) {
    if (!RunEnding(unit)) return false;
    // A wait of the reset (a tray it closes, a robot that is slow to answer it) is not cut
    // short because one of the run was given up: on a busy machine a tray step can stand a
    // moment, and the reset would end with a disc left in the unit.
    if (flags_.resetting[static_cast<std::size_t>(unit)].load() != 0) return GiveUpResetMove(unit, waitedMs);
    std::atomic<bool>& gaveUp = units_[static_cast<std::size_t>(unit)].gaveUp;
    // A Stop alone finishes the discs already started: the moves that take them out and print
    // them are waited for as a reset's are, long enough for a real unit's, and one that never
    // ends is still given up. The Stop prompt's Cancel or a quit gives them up as any wait.
    const std::uint32_t limit = move && Finishing(unit) ? kResetMoveGiveUpMs : kGiveUpMs;
    if (waitedMs < limit && !gaveUp.load()) return false;
    gaveUp.store(true);
    return true;
}

bool DeviceCallbacks::GiveUpResetMove(int unit, std::uint32_t movedMs) const {
    return RunEnding(unit) && movedMs >= kResetMoveGiveUpMs;
}

std::uint32_t DeviceCallbacks::DoProgress(std::int32_t device, std::uint32_t kind, std::uint32_t code,
                                          std::uint32_t value, std::uintptr_t context) {
    if (abandoned_.load()) return 0;
    Trace("DoProgress", device, -1, kind, code, value);
    // Every table below has one entry per unit; an event for another device has no state.
    if (device < 0 || device >= kMaxUnits) return 1;
    const int unit = device;
    const auto* job = reinterpret_cast<const JobRecord*>(context);
    if (!RunEnding(unit)) units_[static_cast<std::size_t>(unit)].gaveUp.store(false);
    // A move's tick carries the milliseconds the robot has been moving: only a run that ends
    // gives it up, once it has stood too long; a Cancel still lets the reset clear the unit.
    // A reset's move has a deadline of its own (the give-ups of the run must not cut it short).
    if (kind == Kind::Tick && value != 0) {
        if (code == Kind::ResetMoveTick) return GiveUpResetMove(unit, value) ? 0 : 1;
        return GiveUpWait(unit, value, true) ? 0 : 1;
    }
    if (kind == Kind::Tick) {
        // The outside print's feed reports only ticks: its wait window's Cancel stops it here.
        // Ticks come often from any thread; one that finds the prompts busy just goes on.
        std::unique_lock lock(units_[static_cast<std::size_t>(unit)].mutex, std::try_to_lock);
        if (lock.owns_lock() && CancelPressed(unit, PromptSlot::kExternalPrint)) return 0;
        return GoOn(unit);
    }
    if (kind < Kind::LinkTimeout || kind > Kind::NoProgressAnswer) return GoOn(unit);

    switch (kind) {
        case Kind::LinkTimeout: {
            std::lock_guard lock(units_[static_cast<std::size_t>(unit)].mutex);
            Wait& wait = units_[static_cast<std::size_t>(unit)].robotWait;
            if (code == 3 && GiveUpWait(unit, value)) return EndWait(WaitOwner::kRobot, unit, wait);
            return WaitStep(WaitOwner::kRobot, unit, wait, code, value);
        }
        case Kind::InkCheck: {
            if (settings_.ReadInt("InkErrorEnable", 1) == 0) return 1;
            const std::int64_t limit = 5LL * settings_.ReadInt("InkErrorLevel", 0);
            return GetMinInk(device) > limit ? 1 : 0;
        }
        case Kind::ExternalPrintHeld: {
            const std::int32_t rule = settings_.ReadInt("ExternalPrint", 2);
            if (rule == 0) return 1;
            if (rule == 1) return 0;
            const auto answer =
                Ask("An external printjob has been sent to the unit!\r\nDo you want to allow this print?",
                    PromptButtons::YesNo);
            return answer == PromptAnswer::Yes ? 0 : 1;
        }
        case Kind::CalibrateAsk:
        case Kind::CalibrateMediaAsk:
            // Never calibrate during a run, cancelled or not.
            return 1;
        case Kind::PowerButton: {
            const std::int32_t rule = settings_.ReadInt("ExternalPower", 2);
            if (rule == 0) return 1;
            if (rule == 1) return 0;
            const auto answer = Ask("The unit power button has been pressed!\r\nThe software will exit",
                                    PromptButtons::OkCancel);
            return answer == PromptAnswer::Ok ? 0 : 1;
        }
        case Kind::PowerOffDone: {
            flags_.runState[static_cast<std::size_t>(unit)].store(kRunIdle);
            CallbackUi* ui = &ui_;
            ui_.Post([ui] { ui->CloseMainWindow(); });
            return GoOn(unit);
        }
        case Kind::StopPoll:
            return flags_.runState[static_cast<std::size_t>(unit)].load() == kRunGo ? GoOn(unit) : 0;
        case Kind::NewDisc:
        case Kind::NewDiscPrinted: {
            const QueueStatus status = QueueProgressStatus(kind, code, value);
            CallbackUi* ui = &ui_;
            progress_.Put({kQueueStatusTarget, unit, 0, 0},
                          [ui, unit, status] { ui->SetRunningRowStatus(unit, status.text, status.percent); });
            return GoOn(unit);
        }
        case Kind::HandOverLabel:
            return HandOverLabel(unit, code, job);
        // The label of a disc already burned: a Stop lets it print (the wait has a limit of its
        // own); the Stop prompt's Cancel or a quit ends the wait at once, and outside a go run
        // nothing waits for a label.
        case Kind::WaitLabelHeld:
            return flags_.runState[static_cast<std::size_t>(unit)].load() == kRunGo || Finishing(unit)
                       ? GoOn(unit)
                       : 0;
        case Kind::ContinuousRunEmpty:
            dll_.dllCancelPrint(device, 0, RobotRecord());
            return GoOn(unit);
        case Kind::DiscToDiscResetFailed: {
            const auto answer =
                Ask("The unit failed to reset!\r\nPress OK to retry or Cancel to cancel the JOB",
                    PromptButtons::OkCancel);
            return answer == PromptAnswer::Ok ? 0 : 1;
        }
        default:
            break;
    }
    if ((kind >= Kind::CoverOpened && kind <= Kind::PrinterTrayEmpty + 3) || kind == Kind::NoProgress ||
        kind == Kind::NoProgressOver || kind == Kind::NoProgressAnswer) {
        std::lock_guard lock(units_[static_cast<std::size_t>(unit)].mutex);
        return ConditionEvent(unit, kind, code, value);
    }
    return GoOn(unit);
}

std::uint32_t DeviceCallbacks::ConditionEvent(int unit, std::uint32_t kind, std::uint32_t code,
                                              std::uint32_t value) {
    Unit& u = units_[static_cast<std::size_t>(unit)];
    // A run that ends answers its questions as their Cancel would: none may hold it. But for a
    // Stop alone: that run still finishes the discs it started, and a question on its way (an
    // empty basket, a unit error, a move in doubt) is put to the user as any other. Continue
    // then takes no blank (the library's gate hears the Stop) and lets the burned discs be
    // taken out, printed and delivered; the question's own Cancel still ends the run.
    const std::uint32_t goOn = RunEnding(unit) && !Finishing(unit) ? 0 : GoOn(unit);
    // Except a unit error of the reset after a Stop: answered Cancel unasked, it leaves the disc
    // the robot failed to take where it lies (in the burner), and the Stop was for the run, not
    // for clearing the unit. It is asked; the Stop prompt's Cancel or a quit still ends it.
    const bool resetAsks = flags_.resetting[static_cast<std::size_t>(unit)].load() != 0 &&
                           flags_.cancel[static_cast<std::size_t>(unit)].load() == 0;
    const std::uint32_t errorGoOn = resetAsks ? GoOn(unit) : goOn;
    const bool visible = ui_.MainWindowVisible();
    auto attention = [&](std::string text, bool withContinue, bool withCancel) {
        ShowNewPrompt(unit, PromptSlot::kAttention, {std::move(text), withContinue, withCancel},
                      BalloonIcon::kWarning, true);
    };
    auto closeAnswer = [&](std::uint32_t answer) {
        ClosePromptLocked(unit, PromptSlot::kAttention);
        return answer;
    };
    switch (kind) {
        case Kind::CoverOpened:
            if (visible) {
                ShowNewPrompt(
                    unit, PromptSlot::kCover,
                    {"Unit Cover has Been Opened!\r\n\r\nPlease Close Unit Cover to Continue.", false, false},
                    BalloonIcon::kWarning, false);
            } else {
                Balloon("Unit cover has been opened!", BalloonIcon::kWarning);
            }
            return goOn;
        case Kind::CoverStillOpen:
            if (!PromptExists(unit, PromptSlot::kCover) && visible) {
                ShowNewPrompt(
                    unit, PromptSlot::kCover,
                    {"Unit Cover has Been Opened!\r\n\r\nPlease Close Unit Cover to Continue.", false, false},
                    BalloonIcon::kWarning, false);
            }
            Pump(unit, PromptSlot::kCover);
            return goOn;
        case Kind::CoverClosed:
            if (PromptExists(unit, PromptSlot::kCover)) {
                ClosePromptLocked(unit, PromptSlot::kCover);
            } else {
                Balloon("Unit cover has been closed.", BalloonIcon::kInformation);
            }
            return static_cast<std::uint32_t>(u.inkPromptFlag.load());
        case Kind::InkButton: {
            const std::string text =
                "Unit Ink button has been pressed!\r\nPlease insert new cartridges into the ink caddy";
            Slot& cover = u.prompts[static_cast<std::size_t>(PromptSlot::kCover)];
            if (cover.exists) {
                cover.spec.text = text;
                if (cover.window) {
                    CallbackUi* ui = &ui_;
                    ui_.Post([ui, unit, text] { ui->SetPromptText(unit, PromptSlot::kCover, text); });
                }
            } else {
                Balloon(text, BalloonIcon::kInformation);
            }
            return 0;
        }
        case Kind::ManualInkStart:
            if (visible) {
                ShowNewPrompt(unit, PromptSlot::kProperties,
                              {"Printer properties window is open.", false, false}, BalloonIcon::kInformation,
                              false);
            }
            return goOn;
        case Kind::ManualInkWindowOpen:
            if (!PromptExists(unit, PromptSlot::kProperties) && visible) {
                ShowNewPrompt(unit, PromptSlot::kProperties,
                              {"Printer properties window is open.", false, false}, BalloonIcon::kInformation,
                              false);
            }
            Pump(unit, PromptSlot::kProperties);
            return goOn;
        case Kind::ManualInkWindowClosed:
            ClosePromptLocked(unit, PromptSlot::kProperties);
            return goOn;
        // The wait window of an external print offers Cancel: pressed, the library stops
        // the print (its progress reports are answered 0).
        case Kind::ExternalPrintAccepted:
            if (visible) {
                ShowNewPrompt(unit, PromptSlot::kExternalPrint,
                              {"Processing external printjob.\r\n\r\nPlease wait...\r\n", false, true},
                              BalloonIcon::kInformation, false);
            } else {
                Balloon("Processing external printjob.", BalloonIcon::kInformation);
            }
            return goOn;
        case Kind::ExternalPrintPrinting:
            if (!PromptExists(unit, PromptSlot::kExternalPrint) && visible) {
                ShowNewPrompt(unit, PromptSlot::kExternalPrint,
                              {"Processing external printjob.\r\n\r\nPlease wait...\r\n", false, true},
                              BalloonIcon::kInformation, false);
            }
            Pump(unit, PromptSlot::kExternalPrint);
            return CancelPressed(unit, PromptSlot::kExternalPrint) ? 0 : goOn;
        case Kind::ExternalPrintFinished:
            if (PromptExists(unit, PromptSlot::kExternalPrint)) {
                ClosePromptLocked(unit, PromptSlot::kExternalPrint);
            } else {
                Balloon("External printjob finished.", BalloonIcon::kInformation);
            }
            return goOn;
        case Kind::ActionFailed: {
            std::string text = "Unit Error!\r\n\r\nPlease clear error.";
            if (GetRobotErrorText(code, value, value & rondelinectrl::RobotErrorPlace::Mask, options_.kiosk,
                                  &text) == rondelinectrl::CallbackAnswer::InputEmpty) {
                ClosePromptLocked(unit, PromptSlot::kAttention);
                return rondelinectrl::CallbackAnswer::InputEmpty;
            }
            const std::uint32_t offered = OfferedAnswers(code);
            attention(std::move(text), (offered & kContinueShown) != 0, (offered & kCancelShown) != 0);
            return 0;
        }
        // A quit or the unit's Cancel answers a standing question as its Cancel button would:
        // the question would otherwise hold the unit's run, and the quit.
        case Kind::UnitErrorBit0:
            return (code & kCancelShown) != 0 || errorGoOn == 0 ? closeAnswer(Abort) : 0;
        case Kind::UnitErrorBit1:
            if ((code & kContinueShown) != 0) return closeAnswer(Continue);
            return errorGoOn == 0 ? closeAnswer(Abort) : 0;
        case Kind::InkLow:
            attention("Ink levels are at or below user specified limit", true, true);
            u.inkPromptFlag.store(0);
            return goOn;
        case Kind::InkLow + 1:
            u.inkPromptFlag.store(1);
            return closeAnswer(Abort);
        case Kind::InkLow + 2:
            u.inkPromptFlag.store(1);
            return closeAnswer(Continue);
        case Kind::InputEmpty: {
            const char* text = code == 0   ? "Printer tray is empty! Insert media to continue."
                               : code == 1 ? "Drive tray is empty! Insert media to continue."
                                           : "";
            attention(text, true, true);
            return goOn;
        }
        case Kind::PrinterTrayEmpty:
            attention("Unit is empty! Insert media to continue.", true, true);
            return goOn;
        case Kind::NoProgress:
            attention(NoProgressText(code, value), true, true);
            return goOn;
        case Kind::NoProgressOver: {
            // Only the question of that wait: a question the unit asked since stays.
            const Slot& slot = u.prompts[static_cast<std::size_t>(PromptSlot::kAttention)];
            if (slot.exists && slot.spec.text == NoProgressText(code, value)) return closeAnswer(goOn);
            return goOn;
        }
        case Kind::InputEmpty + 1:
        case Kind::PrinterTrayEmpty + 1:
            return closeAnswer(Abort);
        case Kind::InputEmpty + 2:
        case Kind::PrinterTrayEmpty + 2:
            return closeAnswer(Continue);
        case Kind::InkLow + 3:
            u.inkPromptFlag.store(1);
            [[fallthrough]];
        case Kind::UnitErrorOther:
            if (errorGoOn == 0) return closeAnswer(Abort);
            Pump(unit, PromptSlot::kAttention);
            return ReadPresses(unit, PromptSlot::kAttention);
        case Kind::NoProgressAnswer:
        case Kind::InputEmpty + 3:
        case Kind::PrinterTrayEmpty + 3:
            if (goOn == 0) return closeAnswer(Abort);
            Pump(unit, PromptSlot::kAttention);
            return ReadPresses(unit, PromptSlot::kAttention);
        default:
            return goOn;
    }
}

std::uint32_t DeviceCallbacks::HandOverLabel(int unit, std::uint32_t code, const JobRecord* job) {
    if (job == nullptr) return 0;
    const std::optional<std::string> file = ChooseLabelFile(code, *job, options_.dataFolder);
    if (!file) return GoOn(unit);
    auto printer = std::make_shared<std::string>();
    CallbackUi* ui = &ui_;
    if (!ui_.Invoke([ui, printer, unit] { *printer = ui->UnitPrinterName(unit); })) return 0;
    if (dll_.dllSendPrint(unit, printer->c_str(), file->c_str()) == 0) return 0;
    return GoOn(unit);
}

}  // namespace brisquel::jobmanager
