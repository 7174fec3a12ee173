#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/jobs/ActionByte.h"
#include "devicectl/jobs/CartridgeWindow.h"
#include "devicectl/jobs/JobDevices.h"
#include "devicectl/jobs/JobEngine.h"
#include "devicectl/jobs/MaintenanceRobot.h"

namespace rondelinectrl {

// The idle step of a unit and its short maintenance jobs: what the caller's watch thread
// calls between jobs (an external print job, the power button, the ink button), robot and
// media calibration, the manual ink change, the reset of the unit after a failed job and
// the discarding of labels that were spooled but never printed.
//
// All run on the caller's thread with the job engine's services: robot actions on the
// robot's worker, burner-0 tray steps on its worker, 100 ms sleeps through the engine's
// clock. The caller never runs two of them, or one of them and a job, on one unit at once.
class MaintenanceJobs {
public:
    struct Parts {
        JobEngine* engine = nullptr;
        MaintenanceRobot* robot = nullptr;
        // Whether the unit has a drive that the jobs use (the printer's drive type).
        std::function<bool()> hasDrive;
        // Labels sent and not yet printed (changes go through the engine).
        std::function<int()> printsSent;
        // Whether the last label job still waits at the spooler.
        std::function<bool()> labelPending;
        // Opens the printer's cartridge window; nothing when it cannot be opened.
        std::function<std::unique_ptr<CartridgeWindow>()> openCartridgeWindow;
        // Event log lines.
        std::function<void(std::string_view)> log;
    };

    explicit MaintenanceJobs(Parts parts);

    // 1 normally; 0 when the status cannot be read or an external print failed.
    std::uint32_t Idle(std::uintptr_t context, const RobotCallbackRecord& robot);
    // Discards the labels counted in prints sent.
    void CancelPrint(std::uintptr_t context, const RobotCallbackRecord& robot);
    // 1; 0 when burner 0 cannot be created or the status cannot be read.
    std::int32_t Calibrate(std::uintptr_t context, const RobotCallbackRecord& robot,
                           const DiscCallbackRecord& disc);
    // 1; 0 when the status cannot be read.
    std::int32_t CalibrateMedia(std::uintptr_t context, const RobotCallbackRecord& robot);
    // 1; 0 when the cartridge window cannot be opened or the status cannot be read.
    std::uint32_t ChangeInkManual(std::uintptr_t context, const RobotCallbackRecord& robot);
    // 1 when the unit is clear; 0 otherwise. closeTray 0 leaves burner 0's tray open.
    std::uint32_t ResetMachine(std::uintptr_t context, std::int32_t closeTray,
                               const RobotCallbackRecord& robot, const DiscCallbackRecord& disc);

    // How long a discarded label may take to reach the printer before the discard stops.
    static constexpr std::chrono::seconds kPrintHeldWait{60};
    // How long an external print may take, from its feed to its end, before it is stopped
    // (a print action's own limit).
    static constexpr std::chrono::seconds kExternalPrintWait{600};
    // The prints that one answer to the outside-print question settles at most: every print
    // the printer holds at the time, fed or discarded alike (a printer that keeps reporting
    // a print after that many must not hold the caller).
    static constexpr int kMaxHeldPrints = 32;
    // Rounds of the reset's printer-tray and burner-tray loops before it gives up on a
    // sensor that keeps reporting a disc.
    static constexpr int kResetRounds = 5;
    // Drops of a held disc onto the eject ramp a reset sends before it gives up.
    static constexpr int kResetDrops = 3;

private:
    // The status word through the job's forwarder (or the reset's).
    std::uint32_t ReadStatus(std::uintptr_t context);
    std::uint32_t ReadResetStatus(std::uintptr_t context);
    // The caller's robot record and context become the unit's; the disc record stays.
    void StoreRobotRecord(std::uintptr_t context, const RobotCallbackRecord& robot);
    std::uint32_t ExternalPrint(std::uintptr_t context, const RobotCallbackRecord& robot);
    // Whether burner 0's closed tray shows a disc, read without moving anything.
    bool BurnerTrayHoldsADisc();
    // Feeds and prints the held prints one after the other; 1 when every one printed.
    std::uint32_t FeedHeldPrints(std::uintptr_t context);
    // Stops the external print with a line for the event log: 1 when the printer dropped it.
    std::uint32_t StopExternalPrint(std::uintptr_t context, const std::string& reason);
    // Stops an external print whose feed the caller cancelled: 1 when the unit answered.
    std::uint32_t StopCancelledFeed(std::uintptr_t context);
    // Discards the counted print (CancelPrint) and every other print the printer holds.
    void DiscardHeldPrints(std::uintptr_t context, const RobotCallbackRecord& robot);
    // Discards what the printer still holds beyond the counted prints, at most
    // kMaxHeldPrints of them; false when the status cannot be read.
    bool DiscardOtherHeldPrints(std::uintptr_t context);

    // The reset's robot action and burner-0 tray steps with the reset forwarders.
    std::uint32_t ResetAct(ActionByte action, std::uint32_t flags, std::uintptr_t context);
    // The held disc onto the eject ramp, checked on the arm: false when the reset must end.
    bool ResetHeldToEject(std::uintptr_t context);
    void ResetTrayStart(BurnerWork work, std::uintptr_t context);
    std::uint32_t ResetTray(BurnerWork work, std::uintptr_t context);
    std::uint32_t ClearHeldAndPrinterTray(std::uintptr_t context, bool drive);
    std::uint32_t ClearBurnerTray(std::uintptr_t context, std::int32_t closeTray);
    // The event-log line of what the reset found, when it found anything, and whether it
    // cleared it.
    void ReportFound(bool cleared) const;
    // An event-log line of the reset: why it ended where nothing else says.
    void ResetLog(const std::string& line) const;
    // The line of a printer tray command the unit did not answer; 0, the reset's end.
    std::uint32_t TrayReadFailed() const;

    JobEngine& engine_;
    MaintenanceRobot& robot_;
    Parts parts_;
    // Where the running reset found a disc ("on the robot arm", ...), in the order cleared.
    std::vector<std::string> resetFound_;
};

}  // namespace rondelinectrl
