#pragma once

// What the pipe server's parts (PipeServer.cpp, PipeFilePrint.cpp) share: the replies, how a
// peer is named in the log, and the port's claim bit for a document of the server's own.
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "driver/plugins/common/MonitorPipeMessage.h"
#include "driver/plugins/monitor/MonitorPort.h"
#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::monitor::pipeparts {

// A run holds the printer: a command file now would be printed on one of its discs.
inline constexpr std::string_view kRunHoldsPrinter = "a disc job is running on the printer";

inline std::string UidText(const std::optional<ipc::PeerCredentials>& peer) {
    return "uid " + (peer ? std::to_string(peer->uid) : std::string("-1"));
}

inline uid_t UidOf(const std::optional<ipc::PeerCredentials>& peer) {
    return peer ? peer->uid : static_cast<uid_t>(-1);
}

inline void AnswerFailed(ipc::SeqPacketSocket& client, std::uint32_t result = driver::kPipeFailed) {
    client.Send(driver::EncodePipeReply(driver::PipeReply{result, 0, {}}));
}

inline driver::PipeReply Answer(std::uint32_t result, std::uint32_t value = 0) {
    return driver::PipeReply{result, value, {}};
}

inline bool TakeClaim(MonitorPort& port) {
    std::lock_guard lock(port.ClaimLock());
    if (port.ClaimBitsLocked() & MonitorPort::kClaimDocument) return false;
    port.SetClaimBitsLocked(port.ClaimBitsLocked() | MonitorPort::kClaimDocument);
    return true;
}

inline void ReleaseClaim(MonitorPort& port) {
    std::lock_guard lock(port.ClaimLock());
    port.SetClaimBitsLocked(port.ClaimBitsLocked() & ~MonitorPort::kClaimDocument);
}

}  // namespace brisquel::monitor::pipeparts
