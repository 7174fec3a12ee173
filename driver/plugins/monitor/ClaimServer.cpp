#include "driver/plugins/monitor/ClaimServer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "driver/plugins/common/PortClaimMessage.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using driver::ClaimCode;
using driver::ClaimMessage;

constexpr int kPollSliceMs = 200;
constexpr std::string_view kNotAllowed = "the queue does not let it print";
constexpr std::string_view kTooMany = "the claim socket has no place left";

}  // namespace

ClaimServer::ClaimServer(PortClaim& claim, std::string portName, Options options)
    : claim_(claim),
      portName_(std::move(portName)),
      options_(std::move(options)),
      refusals_("qovaslm: " + portName_) {}

ClaimServer::~ClaimServer() {
    Stop();
}

bool ClaimServer::Start(std::string* error) {
    const auto path = driver::ClaimSocketPath(portName_);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    auto listener = ipc::SeqPacketListener::Listen(path, 0666, error);
    if (!listener) return false;
    listener_.emplace(std::move(*listener));
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void ClaimServer::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& [id, connection] : connections_) EndClaim(id, connection.uid, "the daemon stops");
    connections_.clear();
    listener_.reset();
    refusals_.Flush();
}

bool ClaimServer::Allowed(uid_t uid) const {
    if (std::find(options_.trusted.begin(), options_.trusted.end(), uid) != options_.trusted.end())
        return true;
    return options_.mayPrint && options_.mayPrint(uid);
}

void ClaimServer::EndClaim(std::uint64_t id, uid_t uid, const char* how) {
    if (claim_.Owner() != id) return;
    const std::vector<std::uint32_t> sentBack = claim_.End(id);
    std::fprintf(stderr,
                 "qovaslm: %s: the run of uid %u let the printer go (%s); %zu print(s) kept waiting go on\n",
                 portName_.c_str(), static_cast<unsigned>(uid), how, sentBack.size());
    if (options_.letGo)
        for (const std::uint32_t job : sentBack) options_.letGo(job);
}

bool ClaimServer::Handle(std::uint64_t id, Connection& connection) {
    ipc::SeqPacketSocket& client = connection.socket;
    const uid_t uid = connection.uid;
    bool truncated = false;
    const auto bytes = client.Receive(16, 0ms, nullptr, &truncated);
    if (!bytes || truncated) return false;
    const auto message = driver::ParseClaimMessage(*bytes);
    if (!message) return false;
    if (!connection.allowed) {
        client.Send(driver::EncodeClaimMessage({driver::kClaimRefused, 0}));
        return false;
    }
    const bool owner = claim_.Owner() == id;
    ClaimMessage reply{driver::kClaimOk, 0};
    switch (static_cast<ClaimCode>(message->code)) {
        case ClaimCode::Claim:
            if (claim_.Take(id)) {
                if (!owner)
                    std::fprintf(stderr, "qovaslm: %s: uid %u took the printer for a run\n",
                                 portName_.c_str(), static_cast<unsigned>(uid));
                reply.code = driver::kClaimTaken;
            } else {
                reply.code = driver::kClaimHeldByAnother;
            }
            break;
        case ClaimCode::Label:
            if (!owner) {
                reply.code = driver::kClaimFailed;
            } else if (claim_.AddLabel(id, message->value)) {
                // Sent back before its id came: it goes to the printer as the run's label.
                reply.value = 1;
                std::fprintf(stderr, "qovaslm: %s: job %u, named a label after it was sent back, is let go\n",
                             portName_.c_str(), message->value);
                if (options_.letGo) options_.letGo(message->value);
            }
            break;
        case ClaimCode::Fed:
            reply.value = claim_.Fed(message->value) ? 1 : 0;
            break;
        case ClaimCode::Withdraw:
            if (!owner)
                reply.code = driver::kClaimFailed;
            else
                reply.value = claim_.Withdraw(id, message->value) ? 1 : 0;
            break;
        case ClaimCode::Release:
            if (owner) EndClaim(id, uid, "the run ended");
            break;
        default:
            return false;
    }
    return client.Send(driver::EncodeClaimMessage(reply));
}

void ClaimServer::Serve() {
    while (!stop_) {
        std::vector<pollfd> fds{{listener_->fd(), POLLIN, 0}};
        std::vector<std::uint64_t> ids;
        for (const auto& [id, connection] : connections_) {
            fds.push_back({connection.socket.fd(), POLLIN, 0});
            ids.push_back(id);
        }
        const int n = ::poll(fds.data(), fds.size(), kPollSliceMs);
        if (n <= 0) continue;
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            auto it = connections_.find(ids[i - 1]);
            const bool keep = (fds[i].revents & POLLIN) != 0 && Handle(it->first, it->second);
            if (!keep) {
                EndClaim(it->first, it->second.uid, "its connection closed");
                connections_.erase(it);
            }
        }
        if ((fds[0].revents & POLLIN) == 0) continue;
        auto client = listener_->Accept(0ms);
        if (!client) continue;
        const auto peer = client->Peer();
        const uid_t uid = peer ? peer->uid : static_cast<uid_t>(-1);
        const bool allowed = peer && Allowed(uid);
        if (!allowed)
            refusals_.Note(uid, kNotAllowed,
                           "qovaslm: " + portName_ + ": refused uid " +
                               std::to_string(static_cast<long>(uid)) +
                               " a claim of the printer: " + std::string(kNotAllowed));
        // A refused user's connections never keep an allowed one out.
        if (allowed && connections_.size() >= kMaxConnections) {
            const auto refused = std::find_if(connections_.begin(), connections_.end(),
                                              [](const auto& entry) { return !entry.second.allowed; });
            if (refused != connections_.end()) connections_.erase(refused);
        }
        if (connections_.size() >= kMaxConnections) {
            refusals_.Note(uid, kTooMany,
                           "qovaslm: " + portName_ + ": refused uid " +
                               std::to_string(static_cast<long>(uid)) +
                               " a claim of the printer: " + std::string(kTooMany));
            client->Send(driver::EncodeClaimMessage({driver::kClaimHeldByAnother, 0}));
            continue;
        }
        connections_.emplace(nextId_++, Connection{std::move(*client), uid, allowed});
    }
}

}  // namespace brisquel::monitor
