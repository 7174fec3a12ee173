/*
 * Sends the robot's reset byte and sorts the outcome into three replies.
 */
#include "devicectl/jobs/HandlerMaintenanceRobot.h"

#include "platform/serial/CSerialException.h"

namespace rondelinectrl {

MaintenanceRobot::ResetReply HandlerMaintenanceRobot::SendReset() {
    try {
        CLoader& link = handler_.Link();
        link.TXbyte(CLoader::kRoboReset);
        // Any byte other than the acknowledge counts as a refusal.
        return link.RXbyte() == CLoader::kAck ? ResetReply::Acknowledged : ResetReply::NotAcknowledged;
    } catch (const brisquel::serial::CSerialException&) {
        // Only serial errors become a reply; other exceptions pass to the caller.
        return ResetReply::LinkFailed;
    }
}

}  // namespace rondelinectrl
