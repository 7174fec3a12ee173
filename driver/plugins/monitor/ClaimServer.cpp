#include "driver/plugins/monitor/ClaimServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using driver::ClaimCode;
using driver::ClaimMessage;

constexpr int kPollSliceMs = 200;
// Connections taken from the listener's backlog between two looks at the open ones (all it
// holds, unless a flood outruns the accepts), and of those the ones given a place: fewer than
// the places, so that a connection given a place is read before a later one can take its place.
constexpr int kAcceptsPerPass = 4 * ipc::SeqPacketListener::kBacklog;
constexpr int kPlacesPerPass = 4;

constexpr std::string_view kNotOperator = "not root or an operator";
constexpr std::string_view kTook = "took the printer";
constexpr std::string_view kDeaf = "does not read the replies";
constexpr std::string_view kIdle = "idle connection closed to make room";
constexpr std::string_view kNamedLate = "named a label after it was sent back";
constexpr std::string_view kWaitedForPrint = "waited for a print under way";
constexpr std::string_view kClosedRaw = "closed raw writes left open";
constexpr std::string_view kStoppedPrint = "stopped a print under way";

enum class Sent { Yes, Full, Gone };

// One reply, without waiting: a client whose socket has no room for it does not read.
Sent SendNow(const ipc::SeqPacketSocket& socket, ClaimMessage message) {
    const auto bytes = driver::EncodeClaimMessage(message);
    ssize_t n;
    do {
        n = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(bytes.size())) return Sent::Yes;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Sent::Full : Sent::Gone;
}

std::string Uid(uid_t uid) {
    return std::to_string(static_cast<long long>(uid));
}

}  // namespace

ClaimServer::ClaimServer(PortClaim& claim, std::string portName, Options options)
    : claim_(claim),
      portName_(std::move(portName)),
      options_(std::move(options)),
      operators_(options_.owners, options_.never, options_.operatorGroup),
      log_("qovaslm: " + portName_, {}, RefusalLog::kInterval, "lines") {}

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
    log_.Flush();
}

void ClaimServer::Log(uid_t uid, std::string_view reason, const std::string& text) {
    log_.Note(uid, reason, "qovaslm: " + portName_ + ": " + text);
}

void ClaimServer::EndClaim(std::uint64_t id, uid_t uid, const std::string& how) {
    if (claim_.Owner() != id) return;
    const std::vector<std::uint32_t> sentBack = claim_.End(id);
    // Prints kept waiting are counted apart, so that a run's line about them is not lost among
    // a flood of empty claims.
    const std::string reason = "let the printer go (" + how + (sentBack.empty() ? ")" : "), prints kept");
    Log(uid, reason,
        "the run of uid " + Uid(uid) + " let the printer go (" + how + "); " +
            std::to_string(sentBack.size()) + " print(s) kept waiting go on");
    if (options_.letGo)
        for (const std::uint32_t job : sentBack) options_.letGo(job);
}

ClaimMessage ClaimServer::Answer(std::uint64_t id, const Connection& connection, ClaimMessage message) {
    const bool owner = claim_.Owner() == id;
    ClaimMessage reply{driver::kClaimOk, 0, message.id};
    if (!owner && message.code != static_cast<std::uint32_t>(ClaimCode::Claim)) {
        reply.code = driver::kClaimFailed;
        return reply;
    }
    switch (static_cast<ClaimCode>(message.code)) {
        case ClaimCode::Claim:
            if (claim_.Take(id, {connection.pid, connection.uid})) {
                reply.value = owner ? claim_.Record().Holds() : Settle(connection);
                reply.code = driver::kClaimTaken;
            } else {
                reply.code = driver::kClaimHeldByAnother;
                const auto holder = claim_.Owner();
                const auto it = holder ? connections_.find(*holder) : connections_.end();
                reply.value =
                    it != connections_.end() ? static_cast<std::uint32_t>(it->second.uid) : 0xFFFFFFFFu;
            }
            break;
        case ClaimCode::Label:
            if (claim_.AddLabel(id, message.value)) {
                // Sent back before its id came: it goes to the printer as the run's label.
                reply.value = 1;
                Log(connection.uid, kNamedLate,
                    "job " + std::to_string(message.value) +
                        ", named a label after it was sent back, is let go");
                if (options_.letGo) options_.letGo(message.value);
            }
            break;
        case ClaimCode::Fed:
            reply.value = claim_.FedReply(message.value);
            break;
        case ClaimCode::Withdraw:
            reply.value = claim_.Withdraw(id, message.value) ? 1 : 0;
            break;
        case ClaimCode::Release:
            EndClaim(id, connection.uid, "the run ended");
            break;
        case ClaimCode::Holds:
            // Read afresh: the run may have cleared the printer since it last asked.
            if (options_.readHolds) options_.readHolds(kHoldsReadWait);
            reply.value = claim_.Record().Holds();
            break;
    }
    return reply;
}

std::uint32_t ClaimServer::Settle(const Connection& connection) {
    PortRecord& record = claim_.Record();
    const auto begun = std::chrono::steady_clock::now();
    // The claim stands: nothing not the run's is admitted any more. What was admitted before
    // ends first, or is stopped between commands.
    const std::uint32_t quiet = record.Quiet(kQuietWait, kStopWait);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
    // Raw writes of someone else's that stopped inside a command or a job would have the run's
    // first label read as more of them: they are closed as a job of their own, which the printer
    // then holds (and the run clears) before any byte of the run's.
    const std::size_t closed = options_.closeRaw ? options_.closeRaw() : 0;
    // A daemon that has seen nothing of the printer yet does not know what it holds: it is
    // asked now, before the reply, and its "done" means empty. Nothing else reaches the port
    // while the question is on it, and the reply waits for its document's end, so the run's
    // first write comes after the question's last packet.
    const bool unknown = quiet == 0 && closed == 0 && record.Unknown();
    const bool asked = unknown && options_.readHolds && options_.readHolds(kHoldsReadWait);
    std::uint32_t holds = record.Holds() | quiet;
    // A question still on the port when the wait ends may say "done" a moment later: the
    // reply still says what it knew.
    if (quiet != 0 || (unknown && !asked)) holds |= driver::kHoldsOutside;
    // What the printer holds is asked at once, so that the run's question finds the answer.
    if (quiet == 0 && !asked && (holds & driver::kHoldsOutside) != 0 && options_.readHolds)
        options_.readHolds({});
    const std::string what = (holds & driver::kHoldsOutside) != 0
                                 ? "the printer may hold a print not of the run"
                                 : "nothing but the run's reached the printer since it was last empty";
    Log(connection.uid, kTook, "uid " + Uid(connection.uid) + " took the printer for a run (" + what + ")");
    if (closed > 0)
        Log(connection.uid, kClosedRaw,
            "the claim of uid " + Uid(connection.uid) +
                " closed raw writes that had left the printer inside a job, as a job cut short (" +
                std::to_string(closed) + " bytes)");
    if (quiet == driver::kHoldsWaitedForPrint)
        Log(connection.uid, kWaitedForPrint,
            "the claim of uid " + Uid(connection.uid) + " waited " + std::to_string(waited.count()) +
                " ms for a print under way to end");
    if (quiet == driver::kHoldsStoppedPrint)
        Log(connection.uid, kStoppedPrint,
            "the claim of uid " + Uid(connection.uid) + " stopped a print under way between commands (" +
                std::to_string(record.UnderWay()) + " still ending after " + std::to_string(waited.count()) +
                " ms)");
    return holds;
}

ClaimServer::Kept ClaimServer::Handle(std::uint64_t id, Connection& connection) {
    bool truncated = false;
    const auto bytes = connection.socket.Receive(driver::kClaimMessageBytes, 0ms, nullptr, &truncated);
    if (!bytes || truncated) return Kept::Closed;
    const auto message = driver::ParseClaimMessage(*bytes);
    if (!message || message->id == driver::kClaimConnectionId ||
        message->code < static_cast<std::uint32_t>(ClaimCode::Claim) ||
        message->code > static_cast<std::uint32_t>(ClaimCode::Holds))
        return Kept::Closed;
    connection.heard = ++heard_;
    switch (SendNow(connection.socket, Answer(id, connection, *message))) {
        case Sent::Yes:
            return Kept::Yes;
        case Sent::Full:
            return Kept::Deaf;
        case Sent::Gone:
            break;
    }
    return Kept::Closed;
}

void ClaimServer::Close(Connections::iterator it, Kept why) {
    const uid_t uid = it->second.uid;
    if (why == Kept::Deaf) {
        Log(uid, kDeaf, "closed a connection of uid " + Uid(uid) + ": it does not read the replies");
        EndClaim(it->first, uid, "it did not read the replies");
    } else {
        EndClaim(it->first, uid, "its connection closed");
    }
    connections_.erase(it);
}

void ClaimServer::MakeRoom() {
    const auto holder = claim_.Owner();
    auto idlest = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (holder == it->first) continue;
        if (idlest == connections_.end() || it->second.heard < idlest->second.heard) idlest = it;
    }
    if (idlest == connections_.end()) return;
    Log(idlest->second.uid, kIdle,
        "closed the idle connection of uid " + Uid(idlest->second.uid) + " to make room for another");
    connections_.erase(idlest);
}

void ClaimServer::AcceptWaiting() {
    static_assert(kPlacesPerPass + 2 <= static_cast<int>(kMaxConnections));
    for (int accepted = 0, placed = 0; accepted < kAcceptsPerPass && placed < kPlacesPerPass; ++accepted) {
        auto client = listener_->Accept(0ms);
        if (!client) return;
        const auto peer = client->Peer();
        const uid_t uid = peer ? peer->uid : static_cast<uid_t>(-1);
        if (!peer || !operators_.MayOwn(uid)) {
            Log(uid, kNotOperator,
                "refused uid " + Uid(uid) + " a claim of the printer: " + std::string(kNotOperator) +
                    " (group " + (operators_.Group().empty() ? std::string("none") : operators_.Group()) +
                    ")");
            SendNow(*client,
                    {driver::kClaimRefused, driver::kRefusedNotOperator, driver::kClaimConnectionId});
            continue;  // closed as it goes
        }
        if (connections_.size() >= kMaxConnections) MakeRoom();
        connections_.emplace(nextId_++, Connection{std::move(*client), uid, peer->pid, ++heard_});
        ++placed;
    }
}

void ClaimServer::Serve() {
    while (!stop_) {
        std::vector<pollfd> fds{{listener_->fd(), POLLIN, 0}};
        std::vector<std::uint64_t> ids;
        for (const auto& [id, connection] : connections_) {
            fds.push_back({connection.socket.fd(), POLLIN, 0});
            ids.push_back(id);
        }
        if (::poll(fds.data(), fds.size(), kPollSliceMs) <= 0) continue;
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            const auto it = connections_.find(ids[i - 1]);
            if (it == connections_.end()) continue;
            const Kept kept = (fds[i].revents & POLLIN) != 0 ? Handle(it->first, it->second) : Kept::Closed;
            if (kept != Kept::Yes) Close(it, kept);
        }
        if ((fds[0].revents & POLLIN) != 0) AcceptWaiting();
    }
}

}  // namespace brisquel::monitor
