// The manual ink change: the printer's cartridge window for the user, the robot told to
// reset its ink state.

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/jobs/MaintenanceJobs.h"
#include "devicectl/robot/RobotStatus.h"

namespace rondelinectrl {

std::uint32_t MaintenanceJobs::ChangeInkManual(std::uintptr_t context, const RobotCallbackRecord& robot) {
    StoreRobotRecord(context, robot);
    if (!robot.IsEmpty()) {
        engine_.SendRobot(RobotEventKind::ManualInkStart);
        engine_.SendRobot(RobotEventKind::ManualInkWindowOpen);
    }
    std::unique_ptr<CartridgeWindow> window =
        parts_.openCartridgeWindow ? parts_.openCartridgeWindow() : nullptr;
    if (!window) return 0;
    if (Negative(ReadStatus(context))) {
        // The window is not left to the user of a unit that cannot be reached.
        window->Close();
        return 0;
    }
    if (robot_.SendReset() == MaintenanceRobot::ResetReply::NotAcknowledged && parts_.log) {
        parts_.log("Unit did not acknowledge ROBO_RESET!");
    }
    while (window->IsOpen()) {
        if (!robot.IsEmpty()) engine_.SendRobot(RobotEventKind::ManualInkWindowOpen);
        engine_.Clock().SleepFor(JobEngine::kTick);
    }
    window->Close();
    if (!robot.IsEmpty()) engine_.SendRobot(RobotEventKind::ManualInkWindowClosed);
    return 1;
}

}  // namespace rondelinectrl
