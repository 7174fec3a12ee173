// The reset of a unit after a failed job: the discs it finds are cleared in order (held
// disc, printer tray, pending labels, burner tray). Every robot action and burner step
// reports through the reset forwarders, so the caller sees the events but can cancel only
// where a question asks it to decide. Any failure ends the reset with 0 and leaves the rest
// for the next one.

#include <string>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/jobs/MaintenanceJobs.h"
#include "devicectl/robot/RobotStatus.h"

namespace rondelinectrl {

namespace {

// A robot action of the reset that did not end normally: the link is lost, or the caller gave
// up the wait or aborted the action's unit error.
bool Ends(std::uint32_t value) {
    return (value & (RobotResult::Cancelled | RobotResult::LinkLost)) != 0;
}

// Why a step of burner 0's tray ended the reset, from the step's result.
std::string TrayStepFailure(BurnerWork work, std::uint32_t result) {
    std::string line = std::string("The reset ended: burner 1's tray did not ") +
                       (work == BurnerWork::Load ? "close" : "open");
    if (result == BurnerResult::LinkLost) return line + " (the robot link was lost).";
    if (result == BurnerResult::Cancelled) return line + " (the wait for it was given up).";
    return line + ".";
}

}  // namespace

// An action whose worker did not start has no result of its own: the last one the robot
// kept is an earlier action's, and taken for this one it would let the reset go on as if
// the robot had moved.
std::uint32_t MaintenanceJobs::ResetAct(ActionByte action, std::uint32_t flags, std::uintptr_t context) {
    const WorkerStart start =
        engine_.Robot().Action(engine_.ResetProgressRecord(), context, ActionWord(action, flags));
    if (start != WorkerStart::Started) {
        ResetLog(std::string("The reset ended: its robot action ") +
                 std::to_string(static_cast<int>(action)) + " was not started (" +
                 (start == WorkerStart::Refused ? "its start was refused"
                                                : "the robot still ran its last operation") +
                 ").");
        return RobotResult::Cancelled;
    }
    const std::uint32_t result = engine_.WaitResetProgress(context);
    if (result == RobotResult::Cancelled && parts_.log)
        parts_.log(
            "The reset ended before the robot had done its action: the wait for it was given up or "
            "the action aborted.");
    return result;
}

void MaintenanceJobs::ResetTrayStart(BurnerWork work, std::uintptr_t context) {
    engine_.Burner(0).Start(engine_.ResetDiscProgressRecord(), context, work);
}

std::uint32_t MaintenanceJobs::ResetTray(BurnerWork work, std::uintptr_t context) {
    ResetTrayStart(work, context);
    const std::uint32_t result = engine_.WaitResetDiscProgress(0, context);
    if (result != 0) ResetLog(TrayStepFailure(work, result));
    return result;
}

void MaintenanceJobs::ResetLog(const std::string& line) const {
    if (parts_.log) parts_.log(line);
}

// A drop the robot reports done while its own end status still shows the disc on the arm was
// not made: it is sent again, and a disc the arm still holds after kResetDrops drops ends the
// reset, which then says it could not clear everything, rather than that the disc went.
bool MaintenanceJobs::ResetHeldToEject(std::uintptr_t context) {
    for (int drop = 1;; ++drop) {
        const std::uint32_t dropped = ResetAct(ActionByte::HeldToEject, ActionFlags::Counted, context);
        if (Ends(dropped)) return false;
        if ((dropped & kStatusDiscOnArm) == 0) return true;
        if (drop == kResetDrops) {
            if (parts_.log)
                parts_.log(
                    "The robot reported the disc on its arm put onto the eject ramp, but its arm "
                    "still holds it.");
            return false;
        }
    }
}

std::uint32_t MaintenanceJobs::ResetMachine(std::uintptr_t context, std::int32_t closeTray,
                                            const RobotCallbackRecord& robot,
                                            const DiscCallbackRecord& disc) {
    engine_.StoreRecords(robot, disc, context);
    resetFound_.clear();
    const bool drive = parts_.hasDrive();
    if (drive && !engine_.Burner(0).Create(1)) {
        ResetLog("The reset ended before any robot move: burner 1's drive could not be set up.");
        return 0;
    }
    const std::uint32_t cleared = ClearHeldAndPrinterTray(context, drive);
    if (cleared != 0 && parts_.printsSent() != 0) CancelPrint(context, robot);
    const std::uint32_t result = cleared == 0 || !drive ? cleared : ClearBurnerTray(context, closeTray);
    ReportFound(result != 0);
    return result;
}

// One line for all the reset found: after a run that did not end (its program killed), the
// user learns here what it had left in the unit.
void MaintenanceJobs::ReportFound(bool cleared) const {
    if (resetFound_.empty() || !parts_.log) return;
    std::string line = "The reset found discs left in the unit:";
    for (std::size_t i = 0; i < resetFound_.size(); ++i)
        line += (i == 0 ? " " : i + 1 == resetFound_.size() ? " and " : ", ") + resetFound_[i];
    parts_.log(line + (cleared ? "; they went to the eject ramp." : "; it could not clear them all."));
}

std::uint32_t MaintenanceJobs::ClearHeldAndPrinterTray(std::uintptr_t context, bool drive) {
    const std::uint32_t ended = ResetAct(ActionByte::EndOfRun, ActionFlags::None, context);
    if (Ends(ended)) {
        // The robot link closed by a reconnect that could not open the port again, or a unit
        // that does not answer: the reset's first action never reached the unit.
        if (ended & RobotResult::LinkLost)
            ResetLog(
                "The reset ended before any robot move: the robot link was lost (its port is closed, "
                "or the unit does not answer).");
        return 0;
    }
    const bool held = (ended & kStatusDiscOnArm) != 0;
    if (held) resetFound_.emplace_back("one on the robot arm");
    engine_.Robot().LoadStart();
    if (held && drive && ResetTray(BurnerWork::Load, context) != 0) return 0;
    if (Negative(engine_.Robot().TrayFinish())) return TrayReadFailed();
    if (held && !ResetHeldToEject(context)) return 0;

    // A sensor that keeps reporting a disc on the printer tray ends the reset after
    // kResetRounds rounds instead of holding the caller for ever.
    for (int round = 0;; ++round) {
        const std::uint32_t status = ReadResetStatus(context);
        if (Negative(status)) {
            ResetLog("The reset ended: the unit's status could not be read.");
            return 0;
        }
        if (!(status & kStatusDiscOnPrinterTray)) return 1;
        if (round == 0) resetFound_.emplace_back("one on the printer tray");
        if (round == kResetRounds) return 0;
        if (drive) ResetTrayStart(BurnerWork::Load, context);
        engine_.Robot().EjectStart();
        if (Negative(engine_.Robot().TrayFinish())) return TrayReadFailed();
        if (drive) {
            const std::uint32_t closed = engine_.WaitResetDiscProgress(0, context);
            if (closed != 0) {
                ResetLog(TrayStepFailure(BurnerWork::Load, closed));
                return 0;
            }
        }
        const std::uint32_t ejected = ResetAct(ActionByte::PrinterToEject, ActionFlags::Counted, context);
        if (ejected & (RobotResult::Cancelled | RobotResult::LinkLost)) return 0;
        if (Negative(engine_.Robot().TrayFinish())) return 0;
        if (!(ejected & kStatusDiscOnPrinterTray)) return 1;
    }
}

std::uint32_t MaintenanceJobs::TrayReadFailed() const {
    ResetLog(
        "The reset ended: the printer tray's command failed (the robot link was lost, or the robot "
        "was busy).");
    return 0;
}

std::uint32_t MaintenanceJobs::ClearBurnerTray(std::uintptr_t context, std::int32_t closeTray) {
    // As on the printer tray: a disc that is found again and again ends the reset.
    for (int round = 0; round < kResetRounds; ++round) {
        // The closed tray shows whether it holds a disc: an empty one costs the arm no move
        // (a pick from it, and the end of run after that empty pick).
        if (ResetTray(BurnerWork::Load, context) != 0) return 0;
        const std::uint32_t tray = engine_.Burner(0).TrayStatus();
        if (tray != 255 && (tray & 2) == 0) {
            if (closeTray != 0) return 1;
            return ResetTray(BurnerWork::Eject, context) == 0 ? 1 : 0;
        }
        if (ResetTray(BurnerWork::Eject, context) != 0) return 0;
        bool stopped = false;
        if (!engine_.BurnerTrayReadsOpen(context, true, &stopped)) {
            if (!stopped && parts_.log)
                parts_.log("The burner's tray did not open: the robot was not sent into it.");
            return 0;
        }
        const std::uint32_t picked = ResetAct(ActionByte::PickFromBurner, ActionFlags::ResetPick, context);
        // A pick that ended undone (the link lost, its unit error cancelled) leaves the disc the
        // closed tray showed where it was: the report says where, not only that one is left.
        const bool pickEnded = Negative(picked) || picked == RobotResult::Cancelled;
        if (round == 0 && pickEnded && tray != 255) resetFound_.emplace_back("one in the burner tray");
        if (Negative(picked)) return 0;
        if (picked == RobotResult::InputEmpty || picked == RobotResult::Cancelled) {
            if (Ends(ResetAct(ActionByte::Clear, ActionFlags::None, context))) return 0;
            if (Ends(ResetAct(ActionByte::EndOfRun, ActionFlags::None, context))) return 0;
            if (picked == RobotResult::Cancelled) return 0;
            if (closeTray == 0) return 1;
            return ResetTray(BurnerWork::Load, context) == 0 ? 1 : 0;
        }
        if (round == 0) resetFound_.emplace_back("one in the burner tray");
        // A pick the user continued after its unit error may not have taken the disc (Continue
        // may only clear the error): with the arm shown empty the disc is still in the tray,
        // and the next round closes, reads and picks again instead of sending an empty arm on.
        if ((picked & kStatusDiscOnArm) == 0) continue;
        if (ResetTray(BurnerWork::Load, context) != 0) return 0;
        if (!ResetHeldToEject(context)) return 0;
    }
    return 0;
}

}  // namespace rondelinectrl
