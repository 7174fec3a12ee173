#pragma once

#include "devicectl/exports/RobotWorkerFrame.h"
#include "devicectl/jobs/JobDevices.h"
#include "devicectl/robot/CHandler.h"

namespace rondelinectrl {

// The job engine's view of a unit's robot link.
//
// A status read waits for a robot worker that still runs (the end-of-run wait for burner 0
// reads the status while action 22 moves): one thread at a time talks on the serial port.
class HandlerJobRobot final : public JobRobot {
public:
    HandlerJobRobot(CHandler& handler, RobotWorkerFrame& frame) : handler_(handler), frame_(frame) {}

    WorkerStart Action(const RobotCallbackRecord& record, std::uintptr_t context, std::uint32_t actionWord,
                       std::function<bool()> continueGate = {}) override;
    std::uint32_t GetStatus(const RobotCallbackRecord& record, std::uintptr_t context) override;
    std::int32_t LoadStart() override { return handler_.LoadStart(); }
    std::int32_t EjectStart() override { return handler_.EjectStart(); }
    std::uint32_t TrayFinish() override { return handler_.TrayFinish(); }
    std::uint32_t LastResult() const override { return handler_.GetLastRetVal(); }
    bool LastActionInDoubt() const override { return handler_.LastActionInDoubt(); }

private:
    CHandler& handler_;
    RobotWorkerFrame& frame_;
};

}  // namespace rondelinectrl
