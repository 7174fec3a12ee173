#include "devicectl/printer/PrinterClaim.h"

#include <unistd.h>

namespace brisquel::devicectl {

using driver::ClaimCode;
using driver::ClaimMessage;

std::optional<ClaimMessage> PrinterClaim::AskLocked(ClaimMessage message) {
    if (!socket_) return std::nullopt;
    // The reply is read even when the send failed: a daemon that refuses the connection
    // answers before it closes it.
    socket_->Send(driver::EncodeClaimMessage(message));
    const auto reply = socket_->Receive(16, kReplyWait);
    if (!reply) return std::nullopt;
    return driver::ParseClaimMessage(*reply);
}

bool PrinterClaim::Take(std::string_view portName, std::string* why) {
    const auto say = [&](std::string text) {
        if (why != nullptr) *why = std::move(text);
        return false;
    };
    std::lock_guard lock(mutex_);
    if (socket_) return true;
    const auto path = driver::ClaimSocketPath(portName);
    auto socket = ipc::SeqPacketSocket::Connect(path);
    if (!socket) return say("the printer daemon has no claim socket at " + path.string());
    if (!driver::PipeClient::TrustsPeer(socket->Peer(), ::geteuid()))
        return say("the claim socket at " + path.string() + " is not served by the printer daemon");
    socket_.emplace(std::move(*socket));
    const auto reply = AskLocked({static_cast<std::uint32_t>(ClaimCode::Claim), 0});
    if (reply && reply->code == driver::kClaimTaken) return true;
    socket_.reset();
    if (!reply) return say("the printer daemon did not answer");
    if (reply->code == driver::kClaimRefused) return say("the printer's queue does not let this user print");
    return say("another run holds the printer");
}

void PrinterClaim::Release() {
    std::lock_guard lock(mutex_);
    if (!socket_) return;
    AskLocked({static_cast<std::uint32_t>(ClaimCode::Release), 0});
    socket_.reset();
}

bool PrinterClaim::Holding() const {
    std::lock_guard lock(mutex_);
    return socket_.has_value();
}

bool PrinterClaim::AddLabel(int jobId) {
    if (jobId < 1) return false;
    std::lock_guard lock(mutex_);
    const auto reply =
        AskLocked({static_cast<std::uint32_t>(ClaimCode::Label), static_cast<std::uint32_t>(jobId)});
    return reply && reply->code == driver::kClaimOk;
}

std::optional<bool> PrinterClaim::Fed(int jobId) {
    if (jobId < 1) return false;
    std::lock_guard lock(mutex_);
    const auto reply =
        AskLocked({static_cast<std::uint32_t>(ClaimCode::Fed), static_cast<std::uint32_t>(jobId)});
    if (!reply || reply->code != driver::kClaimOk) return std::nullopt;
    return reply->value != 0;
}

std::optional<bool> PrinterClaim::Withdraw(int jobId) {
    if (jobId < 1) return false;
    std::lock_guard lock(mutex_);
    const auto reply =
        AskLocked({static_cast<std::uint32_t>(ClaimCode::Withdraw), static_cast<std::uint32_t>(jobId)});
    if (!reply || reply->code != driver::kClaimOk) return std::nullopt;
    return reply->value != 0;
}

}  // namespace brisquel::devicectl
