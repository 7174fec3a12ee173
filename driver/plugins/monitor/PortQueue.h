#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/ipc/SeqPacketSocket.h"
#include "platform/ipc/UniqueFd.h"

namespace brisquel::monitor {

// A port request as received, answered on its connection once it has been served.
struct PortRequest {
    ipc::SeqPacketSocket client;
    std::vector<std::uint8_t> bytes;
    ipc::UniqueFd file;
    std::optional<ipc::PeerCredentials> peer;
};

// The port requests a pipe server has received and not served yet. Each user has a fair
// share of the places: at most `perUser` of his requests wait at once, and the users who are
// not trusted together never take the last `trustedRoom` places, so a request of the system's
// own users (a job's filter) always finds one. The trusted users' requests are served first,
// then the others in the order they came. Every request waits at most `deadline`. A request
// a run holding the printer needs (its label's filter's, `first`) is never kept out or served
// after another: it has `firstRoom` places of its own beyond `total`, and goes before all.
//
// Not locked: the pipe server guards it.
class PortQueue {
public:
    struct Limits {
        std::size_t perUser = 4;
        std::size_t total = 64;
        std::size_t trustedRoom = 16;
        std::chrono::milliseconds deadline{30000};
        std::size_t firstRoom = 8;
    };
    enum class Admission {
        Queued,
        ShareTaken,  // the user has his share waiting already
        Full,        // no place left for this user's kind
    };
    using Clock = std::chrono::steady_clock;

    explicit PortQueue(Limits limits) : limits_(limits) {}

    // Whether a request of `user` has a place now.
    Admission Admits(uid_t user, bool trusted, bool first = false) const;
    // Queues a request that Admits gave a place, with its deadline from `now`.
    void Push(PortRequest request, uid_t user, bool trusted, Clock::time_point now = Clock::now(),
              bool first = false);
    // The next request to serve: the oldest first one, else the oldest trusted one, else the
    // oldest.
    std::optional<PortRequest> Pop();
    // Takes out the requests whose deadline has passed, to be answered with a failure.
    std::vector<PortRequest> TakeExpired(Clock::time_point now = Clock::now());
    // Takes out the requests whose clients have hung up, which nobody would hear answered.
    std::vector<PortRequest> TakeAbandoned();
    // Takes out every request (when the server stops).
    std::vector<PortRequest> TakeAll();

    std::size_t size() const { return waiting_.size(); }
    bool empty() const { return waiting_.empty(); }
    std::size_t WaitingOf(uid_t user) const;
    const Limits& limits() const { return limits_; }

    // Whether the client of a connection has closed or hung up its end.
    static bool ClientGone(const ipc::SeqPacketSocket& client);

private:
    struct Waiting {
        PortRequest request;
        uid_t user = 0;
        bool trusted = false;
        Clock::time_point deadline;
        bool first = false;
    };
    template <typename Pred>
    std::vector<PortRequest> TakeWhere(Pred pred);
    void Forget(const Waiting& w);

    const Limits limits_;
    std::deque<Waiting> waiting_;
    std::size_t untrusted_ = 0;
    std::size_t first_ = 0;
};

}  // namespace brisquel::monitor
