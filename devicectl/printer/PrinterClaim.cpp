#include "devicectl/printer/PrinterClaim.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/ipc/ConnectWaiting.h"

namespace brisquel::devicectl {

using driver::ClaimCode;
using driver::ClaimMessage;
using namespace std::chrono_literals;

namespace {

// The least a claim's question has for its reply once the connection is made: a claim whose
// connect took most of the wait still hears a daemon that answers at once.
constexpr auto kLeastReplyWait = 1000ms;

}  // namespace

std::optional<ClaimMessage> PrinterClaim::AskLocked(ClaimMessage message, std::chrono::milliseconds wait) {
    if (!socket_) return std::nullopt;
    if (++lastId_ == driver::kClaimConnectionId) ++lastId_;
    message.id = lastId_;
    // The reply is read even when the send failed: a daemon that refuses the connection
    // answers before it closes it.
    socket_->Send(driver::EncodeClaimMessage(message));
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left <= 0ms) return std::nullopt;
        auto bytes = socket_->Receive(driver::kClaimMessageBytes + 1, left);
        // A daemon that closed the connection before it read the question (a refused one) has
        // the error reported first; its reply is still there to read.
        if (!bytes) bytes = socket_->Receive(driver::kClaimMessageBytes + 1, 0ms);
        if (!bytes) return std::nullopt;
        const auto reply = driver::ParseClaimMessage(*bytes);
        // The daemon's word about the connection answers whatever was asked.
        if (reply && (reply->id == message.id || reply->id == driver::kClaimConnectionId)) return reply;
        // Otherwise: the late reply to a question that gave up waiting.
    }
}

PrinterClaim::Taking PrinterClaim::Take(std::string_view portName) {
    const auto refused = [](Outcome outcome, std::string why, std::uint32_t holder = 0) {
        return Taking{outcome, holder, std::move(why)};
    };
    std::lock_guard lock(mutex_);
    if (socket_) return {Outcome::Taken, 0, {}, holdsAsTaken_};
    const auto path = driver::ClaimSocketPath(portName);
    const auto begun = std::chrono::steady_clock::now();
    // A full backlog is a daemon that is there but busy: it is waited for, within the wait
    // for the daemon's answer. The connect has what leaves the reply its least, so taking the
    // printer never waits longer than kReplyWait in all.
    int error = 0;
    auto socket = ipc::ConnectWaiting(path, kReplyWait - kLeastReplyWait, SystemClock(), nullptr, &error);
    if (!socket && error != EAGAIN)
        return refused(Outcome::NoDaemon, "the printer daemon has no claim socket at " + path.string());
    if (!socket) return refused(Outcome::NoAnswer, "the printer daemon did not take the connection");
    if (!driver::PipeClient::TrustsPeer(socket->Peer(), ::geteuid()))
        return refused(Outcome::NoDaemon,
                       "the claim socket at " + path.string() + " is not served by the printer daemon");
    socket_.emplace(std::move(*socket));
    // The connect and the claim's reply share the wait.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(begun + kReplyWait - std::chrono::steady_clock::now());
    const auto reply =
        AskLocked({static_cast<std::uint32_t>(ClaimCode::Claim), 0}, std::max(left, kLeastReplyWait));
    if (reply && reply->code == driver::kClaimTaken && reply->id != driver::kClaimConnectionId) {
        holdsAsTaken_ = reply->value;
        return {Outcome::Taken, 0, {}, holdsAsTaken_};
    }
    socket_.reset();
    if (!reply) return refused(Outcome::NoAnswer, "the printer daemon did not answer");
    if (reply->code == driver::kClaimHeldByAnother)
        return refused(Outcome::HeldByAnother,
                       "the printer is held by another run (uid " + std::to_string(reply->value) + ")",
                       reply->value);
    if (reply->code == driver::kClaimRefused)
        return refused(Outcome::NotOperator,
                       "the printer daemon lets only root and the printer's operators hold the printer, "
                       "and this user is neither");
    return refused(Outcome::NoAnswer, "the printer daemon gave no answer to the claim");
}

void PrinterClaim::Release() {
    std::lock_guard lock(mutex_);
    if (!socket_) return;
    AskLocked({static_cast<std::uint32_t>(ClaimCode::Release), 0});
    socket_.reset();
    holdsAsTaken_ = 0;
}

bool PrinterClaim::Holding() const {
    std::lock_guard lock(mutex_);
    return socket_.has_value();
}

std::uint32_t PrinterClaim::HoldsAsTaken() const {
    std::lock_guard lock(mutex_);
    return socket_ ? holdsAsTaken_ : 0;
}

std::optional<std::uint32_t> PrinterClaim::Holds() {
    std::lock_guard lock(mutex_);
    const auto reply = AskLocked({static_cast<std::uint32_t>(ClaimCode::Holds), 0});
    if (!reply || reply->code != driver::kClaimOk || reply->id == driver::kClaimConnectionId)
        return std::nullopt;
    return reply->value;
}

bool PrinterClaim::AddLabel(int jobId) {
    if (jobId < 1) return false;
    std::lock_guard lock(mutex_);
    const auto reply =
        AskLocked({static_cast<std::uint32_t>(ClaimCode::Label), static_cast<std::uint32_t>(jobId)});
    return reply && reply->code == driver::kClaimOk && reply->id != driver::kClaimConnectionId;
}

std::optional<LabelFeed> PrinterClaim::Feed(int jobId) {
    if (jobId < 1) return LabelFeed{};
    std::lock_guard lock(mutex_);
    const auto reply =
        AskLocked({static_cast<std::uint32_t>(ClaimCode::Fed), static_cast<std::uint32_t>(jobId)});
    if (!reply || reply->code != driver::kClaimOk || reply->id == driver::kClaimConnectionId)
        return std::nullopt;
    return LabelFeed::FromReply(reply->value);
}

std::optional<bool> PrinterClaim::Withdraw(int jobId) {
    if (jobId < 1) return false;
    std::lock_guard lock(mutex_);
    const auto reply =
        AskLocked({static_cast<std::uint32_t>(ClaimCode::Withdraw), static_cast<std::uint32_t>(jobId)});
    if (!reply || reply->code != driver::kClaimOk || reply->id == driver::kClaimConnectionId)
        return std::nullopt;
    return reply->value != 0;
}

}  // namespace brisquel::devicectl
