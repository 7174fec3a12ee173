// The idle step and the discard of pending labels; the shared helpers of the maintenance jobs.

#include "devicectl/jobs/MaintenanceJobs.h"

#include <string>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/robot/RobotStatus.h"

namespace rondelinectrl {

MaintenanceJobs::MaintenanceJobs(Parts parts)
    : engine_(*parts.engine), robot_(*parts.robot), parts_(std::move(parts)) {}

std::uint32_t MaintenanceJobs::ReadStatus(std::uintptr_t context) {
    return engine_.Robot().GetStatus(engine_.ProgressRecord(), context);
}

std::uint32_t MaintenanceJobs::ReadResetStatus(std::uintptr_t context) {
    return engine_.Robot().GetStatus(engine_.ResetProgressRecord(), context);
}

void MaintenanceJobs::StoreRobotRecord(std::uintptr_t context, const RobotCallbackRecord& robot) {
    engine_.StoreRecords(robot, engine_.CallerDisc(), context);
}

std::uint32_t MaintenanceJobs::Idle(std::uintptr_t context, const RobotCallbackRecord& robot) {
    StoreRobotRecord(context, robot);
    const std::uint32_t status = ReadStatus(context);
    if (Negative(status)) return 0;
    if (!(status & kStatusInkBusy) && robot_.IsChangeInk()) {
        ChangeInkManual(context, robot);
        robot_.ClearInk();
        robot_.ClearChangeInk();
    }
    if (status & kStatusBusy) return 1;
    if (status & kStatusPrintHeld) return ExternalPrint(context, robot);
    // Bit 0 is the power button only outside a unit error: in one it is the error's selector
    // (a failed pick from an empty basket stands with it, and a run killed there leaves it),
    // and taking it for the button would power the unit off and close the job manager.
    if ((status & kStatusFirstSelector) && !(status & kStatusError) && !robot.IsEmpty()) {
        if (engine_.SendRobot(RobotEventKind::PowerButton) != CallbackAnswer::No) return 1;
        engine_.StartAction(ActionByte::PowerOff, ActionFlags::None);
        engine_.WaitProgress(context);
        engine_.SendRobot(RobotEventKind::PowerOffDone);
    }
    return 1;
}

// A print job that no job of the library sent waits in the printer for a disc: the caller
// decides whether the unit feeds one. The printer may hold several (pages sent one after the
// other while the program was closed): the caller is asked once, and the answer settles every
// print held at the time, fed one after the other or all discarded.
//
// Every wait here ends: the feed with the robot worker (the caller can cancel its ticks), the
// print itself within kExternalPrintWait. The caller's answer 0 to a progress report (the
// user's Cancel on the wait window, or a caller that is closing) stops the print: the printer
// drops the jobs and nothing more is fed.
std::uint32_t MaintenanceJobs::ExternalPrint(std::uintptr_t context, const RobotCallbackRecord& robot) {
    engine_.AddPrintsSent(1);
    if (robot.IsEmpty()) {
        DiscardHeldPrints(context, robot);
        return 1;
    }
    // A disc on the printer tray, the arm or in burner 0 was left by a job that did not end
    // (stopped, or its program killed): the print waiting is most likely that job's own label
    // rather than one from outside, and feeding it a blank would make a printed disc with
    // nothing burned on it (or land the blank on the disc left). The print goes; nothing is fed.
    const std::uint32_t places = engine_.Robot().TrayFinish();
    if (Negative(places)) return 0;
    const char* left = (places & kStatusDiscOnPrinterTray) ? "printer tray"
                       : (places & kStatusDiscOnArm)       ? "robot arm"
                       : BurnerTrayHoldsADisc()            ? "burner tray"
                                                           : nullptr;
    if (left != nullptr) {
        if (parts_.log)
            parts_.log(std::string("A print waited in the printer while a disc lay on the ") + left +
                       " (left by a job that did not end): the print was discarded and no disc was fed.");
        DiscardHeldPrints(context, robot);
        return 1;
    }
    switch (engine_.InkCheck()) {
        case JobResult::Completed:
            break;
        case JobResult::LinkLost:
            return 0;
        default:  // the user aborted at the ink dialogue
            DiscardHeldPrints(context, robot);
            return 1;
    }
    if (engine_.SendRobot(RobotEventKind::ExternalPrintHeld) != CallbackAnswer::No) {
        DiscardHeldPrints(context, robot);
        return 1;
    }
    engine_.SendRobot(RobotEventKind::ExternalPrintAccepted);
    return FeedHeldPrints(context);
}

// Only a closed tray shows its disc; an open one, a burner at work or one that cannot be read
// tells nothing, and the print is then taken as from outside, as before.
bool MaintenanceJobs::BurnerTrayHoldsADisc() {
    if (!parts_.hasDrive || !parts_.hasDrive() || engine_.Frames().BurnerBusy(0).load()) return false;
    if (!engine_.Burner(0).Create(1)) return false;
    const std::uint32_t tray = engine_.Burner(0).TrayStatus();
    return tray != 255 && (tray & 1) == 0 && (tray & 2) != 0;
}

// A print is over once the robot is idle and no disc lies on the printer tray. A print the
// printer still holds then is the next one: it gets its disc without another question.
std::uint32_t MaintenanceJobs::FeedHeldPrints(std::uintptr_t context) {
    for (int print = 0; print < kMaxHeldPrints; ++print) {
        if (print > 0) engine_.AddPrintsSent(1);
        if (engine_.SendRobot(RobotEventKind::ExternalPrintPrinting) == CallbackAnswer::No)
            return StopExternalPrint(context, "The external print was cancelled before a disc was fed.");
        engine_.StartAction(ActionByte::ExternalPrintFeed, ActionFlags::None);
        const std::uint32_t fed = engine_.WaitProgress(context);
        if (fed & RobotResult::LinkLost) {
            engine_.SendRobot(RobotEventKind::ExternalPrintFinished);
            return 0;
        }
        if (fed & RobotResult::Cancelled) return StopCancelledFeed(context);
        if (fed == RobotResult::InputEmpty) {
            // No blank to feed: the failed pick is ended and the prints dropped, rather than
            // left to be offered again at once.
            engine_.Robot().Action(engine_.ResetProgressRecord(), context,
                                   ActionWord(ActionByte::Clear, ActionFlags::None));
            engine_.WaitResetProgress(context);
            return StopExternalPrint(context,
                                     "The external print was stopped: the unit had no disc to feed.");
        }
        const std::uint64_t deadline =
            engine_.Clock().NowMs() + static_cast<std::uint64_t>(kExternalPrintWait.count()) * 1000;
        std::uint32_t status = 0;
        for (;;) {
            status = ReadStatus(context);
            if (Negative(status)) {
                engine_.SendRobot(RobotEventKind::ExternalPrintFinished);
                return 0;
            }
            const bool held = (status & kStatusPrintHeld) != 0;
            const bool printing =
                (status & kStatusBusy) != 0 || (held && (status & kStatusDiscOnPrinterTray) != 0);
            if (engine_.SendRobot(RobotEventKind::ExternalPrintPrinting) == CallbackAnswer::No &&
                (printing || held))
                return StopExternalPrint(context, "The external print was cancelled while it printed.");
            if (!printing) break;
            if (engine_.Clock().NowMs() >= deadline) {
                StopExternalPrint(context, "The external print did not finish in " +
                                               std::to_string(kExternalPrintWait.count()) +
                                               " seconds and was stopped.");
                return 0;
            }
            engine_.Clock().SleepFor(JobEngine::kTick);
        }
        engine_.AddPrintsSent(-1);
        if (!(status & kStatusPrintHeld)) {
            // The printer may show its next print a moment after the last one printed.
            engine_.Clock().SleepFor(JobEngine::kTick);
            status = ReadStatus(context);
            if (Negative(status)) {
                engine_.SendRobot(RobotEventKind::ExternalPrintFinished);
                return 0;
            }
            if (!(status & kStatusPrintHeld) || (status & (kStatusBusy | kStatusDiscOnPrinterTray))) break;
        }
    }
    engine_.SendRobot(RobotEventKind::ExternalPrintFinished);
    return 1;
}

// The printer drops the external print (0xDE stops a print that runs and discards one that
// waits). A feed the caller stopped waiting for is let finish first, within
// kExternalPrintWait, since the robot takes no action while one runs.
std::uint32_t MaintenanceJobs::StopExternalPrint(std::uintptr_t context, const std::string& reason) {
    if (parts_.log) parts_.log(reason);
    const std::uint64_t deadline =
        engine_.Clock().NowMs() + static_cast<std::uint64_t>(kExternalPrintWait.count()) * 1000;
    while (engine_.Frames().RobotBusy().load()) {
        if (engine_.Clock().NowMs() >= deadline) {
            engine_.SendRobot(RobotEventKind::ExternalPrintFinished);
            return 0;
        }
        engine_.Clock().SleepFor(JobEngine::kTick);
    }
    engine_.Robot().Action(engine_.ResetProgressRecord(), context,
                           ActionWord(ActionByte::DiscardPrint, ActionFlags::None));
    const std::uint32_t stopped = engine_.WaitResetProgress(context);
    if (Negative(stopped)) {
        engine_.SendRobot(RobotEventKind::ExternalPrintFinished);
        return 0;
    }
    engine_.AddPrintsSent(-1);
    const bool answered = DiscardOtherHeldPrints(context);
    engine_.SendRobot(RobotEventKind::ExternalPrintFinished);
    return answered ? 1 : 0;
}

// The caller cancelled while the feed ran: the robot's worker stops the print as it is told
// (the feed is a print action) and the feed is let end. The event log says what became of the
// print and of the disc, which goes to the eject ramp if it reached the printer tray.
std::uint32_t MaintenanceJobs::StopCancelledFeed(std::uintptr_t context) {
    const std::uint64_t deadline =
        engine_.Clock().NowMs() + static_cast<std::uint64_t>(kExternalPrintWait.count()) * 1000;
    while (engine_.Frames().RobotBusy().load()) {
        if (engine_.Clock().NowMs() >= deadline) {
            if (parts_.log)
                parts_.log("The external print was cancelled while its disc was fed; the feed did not end.");
            engine_.SendRobot(RobotEventKind::ExternalPrintFinished);
            return 0;
        }
        engine_.Clock().SleepFor(JobEngine::kTick);
    }
    const std::uint32_t status = ReadResetStatus(context);
    if (Negative(status)) {
        engine_.SendRobot(RobotEventKind::ExternalPrintFinished);
        return 0;
    }
    const bool stillHeld = (status & kStatusPrintHeld) != 0;
    engine_.Robot().Action(engine_.ResetProgressRecord(), context,
                           ActionWord(ActionByte::DiscardPrint, ActionFlags::None));
    if (Negative(engine_.WaitResetProgress(context))) {
        engine_.SendRobot(RobotEventKind::ExternalPrintFinished);
        return 0;
    }
    const std::uint32_t tray = engine_.Robot().TrayFinish();
    const bool onTray = !Negative(tray) && (tray & kStatusDiscOnPrinterTray);
    if (onTray) {
        engine_.Robot().Action(engine_.ResetProgressRecord(), context,
                               ActionWord(ActionByte::PrinterToEject, ActionFlags::None));
        engine_.WaitResetProgress(context);
    }
    if (parts_.log) {
        std::string line = "The external print was cancelled while its disc was fed: ";
        if (stillHeld)
            line += "the print was discarded before it printed";
        else
            line += "the printer was told to stop the print";
        line += onTray      ? "; the disc on the printer tray went to the eject ramp."
                : stillHeld ? "; no disc was left on the printer tray."
                            : "; no disc was left on the printer tray (had it printed before the stop, it "
                              "went to the output basket).";
        parts_.log(line);
    }
    engine_.AddPrintsSent(-1);
    const bool answered = DiscardOtherHeldPrints(context);
    engine_.SendRobot(RobotEventKind::ExternalPrintFinished);
    return answered ? 1 : 0;
}

void MaintenanceJobs::DiscardHeldPrints(std::uintptr_t context, const RobotCallbackRecord& robot) {
    CancelPrint(context, robot);
    DiscardOtherHeldPrints(context);
}

bool MaintenanceJobs::DiscardOtherHeldPrints(std::uintptr_t context) {
    for (int print = 0; print < kMaxHeldPrints; ++print) {
        // The printer may show its next print a moment after the last one went.
        engine_.Clock().SleepFor(JobEngine::kTick);
        const std::uint32_t status = ReadResetStatus(context);
        if (Negative(status)) return false;
        if (!(status & kStatusPrintHeld)) return true;
        engine_.Robot().Action(engine_.ResetProgressRecord(), context,
                               ActionWord(ActionByte::DiscardPrint, ActionFlags::None));
        if (Negative(engine_.WaitResetProgress(context))) return false;
    }
    return true;
}

// Every label counted in prints sent is discarded as it reaches the printer. A label that
// has left the spooler (printed, or gone some other way) is not waited for; one that never
// reaches the printer is given up after kPrintHeldWait, so a count that went wrong cannot
// hold the caller.
void MaintenanceJobs::CancelPrint(std::uintptr_t context, const RobotCallbackRecord& robot) {
    StoreRobotRecord(context, robot);
    while (parts_.printsSent() > 0) {
        std::uint32_t status = ReadStatus(context);
        if (Negative(status)) return;
        engine_.AddPrintsSent(-1);
        const std::uint64_t deadline =
            engine_.Clock().NowMs() + static_cast<std::uint64_t>(kPrintHeldWait.count()) * 1000;
        while (!(status & kStatusPrintHeld)) {
            if (!parts_.labelPending()) return;
            status = ReadStatus(context);
            if (Negative(status)) return;
            if (status & kStatusPrintHeld) break;
            if (engine_.Clock().NowMs() >= deadline) return;
            engine_.Clock().SleepFor(JobEngine::kTick);
        }
        engine_.StartAction(ActionByte::DiscardPrint, ActionFlags::None);
        if (Negative(engine_.WaitProgress(context))) return;
    }
}

}  // namespace rondelinectrl
