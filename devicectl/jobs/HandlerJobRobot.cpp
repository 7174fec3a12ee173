/*
 * Hands robot actions to the unit's handler, and reads the status only after the robot's worker
 * has ended.
 */
#include "devicectl/jobs/HandlerJobRobot.h"

#include <utility>

namespace rondelinectrl {

WorkerStart HandlerJobRobot::Action(const RobotCallbackRecord& record, std::uintptr_t context,
                                    std::uint32_t actionWord, std::function<bool()> continueGate) {
    return handler_.Action(record, context, actionWord, std::move(continueGate));
}

std::uint32_t HandlerJobRobot::GetStatus(const RobotCallbackRecord& record, std::uintptr_t context) {
    frame_.WaitForWorker();
    // Installed after the wait, so a worker still running does not have its record replaced.
    handler_.SetCallback(record, context);
    return handler_.GetStatus(false, true, CHandler::kStatusSeconds);
}

}  // namespace rondelinectrl
