/*
 * Lets the maintenance jobs reach a unit's CHandler through the MaintenanceRobot interface. Calls
 * go straight to the handler, except SendReset, which exchanges bytes on the handler's link
 * itself.
 */
#pragma once

#include "devicectl/jobs/MaintenanceRobot.h"
#include "devicectl/robot/CHandler.h"

namespace rondelinectrl {

// The maintenance jobs' view of a unit's robot link.
class HandlerMaintenanceRobot final : public MaintenanceRobot {
public:
    explicit HandlerMaintenanceRobot(CHandler& handler) : handler_(handler) {}

    bool IsChangeInk() const override { return handler_.IsChangeInk(); }
    // The jobs can only clear the ink-change flag through this view, not set it.
    void ClearChangeInk() override { handler_.ChangeInk(false); }
    std::int32_t ClearInk() override { return handler_.ClearInk(); }
    std::int32_t StartCalibrate() override { return handler_.StartCalibrate(); }
    std::int32_t StartCalibrateMedia() override { return handler_.StartCalibrateMedia(); }
    void SetCallback(const RobotCallbackRecord& record, std::uintptr_t context) override {
        handler_.SetCallback(record, context);
    }
    ResetReply SendReset() override;

private:
    // Not owned; the handler must outlive this view.
    CHandler& handler_;
};

}  // namespace rondelinectrl
