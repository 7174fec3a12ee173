#pragma once

#include <cstdint>

#include "devicectl/exports/CallbackRecord.h"

namespace rondelinectrl {

// What the idle step and the maintenance jobs use of a unit's robot link beyond the job
// engine's view (JobRobot): the ink button's flag and the short commands that start a
// calibration or end a manual ink change. The production adapter sits over CHandler;
// scenario tests script it.
class MaintenanceRobot {
public:
    virtual ~MaintenanceRobot() = default;

    // The robot reported the ink button (the link's change-ink flag).
    virtual bool IsChangeInk() const = 0;
    virtual void ClearChangeInk() = 0;
    // ROBO_CLEARINK, ROBO_STARTCAL, ROBO_STARTCALMEDIA: 1 when the robot accepted it.
    virtual std::int32_t ClearInk() = 0;
    virtual std::int32_t StartCalibrate() = 0;
    virtual std::int32_t StartCalibrateMedia() = 0;
    // Installs the caller's record and context in the link itself.
    virtual void SetCallback(const RobotCallbackRecord& record, std::uintptr_t context) = 0;

    // ROBO_RESET and the byte that answers it.
    enum class ResetReply { Acknowledged, NotAcknowledged, LinkFailed };
    virtual ResetReply SendReset() = 0;
};

}  // namespace rondelinectrl
