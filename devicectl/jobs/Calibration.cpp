// Robot and media calibration.

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/jobs/MaintenanceJobs.h"
#include "devicectl/robot/RobotStatus.h"

namespace rondelinectrl {

// With a drive, burner 0's tray stays open while the robot calibrates, as the arm reaches
// into it.
std::int32_t MaintenanceJobs::Calibrate(std::uintptr_t context, const RobotCallbackRecord& robot,
                                        const DiscCallbackRecord& disc) {
    // Asked once, so that the two drive steps below agree: a tray opened before the calibration is
    // also loaded after it.
    const bool drive = parts_.hasDrive();
    engine_.StoreRecords(robot, disc, context);
    robot_.SetCallback(robot, context);
    JobBurner& burner0 = engine_.Burner(0);
    if (drive) {
        // Only the tray is moved and nothing is burned, so a write-buffer size of 1 is enough. On
        // failure the job ends with 0 before the robot is asked, and the event is sent only when
        // there is a disc record to receive it.
        if (!burner0.Create(1)) {
            if (!disc.IsEmpty()) engine_.SendDisc(DiscEventKind::BurnerCreateFailed);
            return 0;
        }
        engine_.StartBurner(BurnerWork::Eject);
        // The eject runs on a worker; without this wait the arm could start while the tray is
        // still moving.
        engine_.WaitDiscProgress(0, context);
    }
    // The calibration starts only on the answer No. Any other answer, or an empty robot record,
    // skips it, and the tray is still loaded again.
    if (!robot.IsEmpty() && engine_.SendRobot(RobotEventKind::CalibrateAsk) == CallbackAnswer::No) {
        if (Negative(ReadStatus(context))) return 0;
        // A start that is not accepted is reported by the event alone; the method still returns 1.
        engine_.SendRobot(robot_.StartCalibrate() == 1 ? RobotEventKind::CalibrateAccepted
                                                       : RobotEventKind::CalibrateFailed);
    }
    if (drive) {
        engine_.StartBurner(BurnerWork::Load);
        engine_.WaitDiscProgress(0, context);
        burner0.Destroy();
    }
    return 1;
}

// The result is 0 only when the status read is negative. An empty record, an answer other than No
// and a failed start all give 1, so the caller learns of a failed start from the event.
std::int32_t MaintenanceJobs::CalibrateMedia(std::uintptr_t context, const RobotCallbackRecord& robot) {
    StoreRobotRecord(context, robot);
    robot_.SetCallback(robot, context);
    if (robot.IsEmpty()) return 1;
    if (engine_.SendRobot(RobotEventKind::CalibrateMediaAsk) != CallbackAnswer::No) return 1;
    if (Negative(ReadStatus(context))) return 0;
    engine_.SendRobot(robot_.StartCalibrateMedia() == 1 ? RobotEventKind::CalibrateMediaAccepted
                                                        : RobotEventKind::CalibrateMediaFailed);
    return 1;
}

}  // namespace rondelinectrl
