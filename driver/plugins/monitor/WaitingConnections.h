#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <span>
#include <string>
#include <vector>

#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::monitor {

// The connections a daemon socket has accepted and not heard from yet. They wait beside each
// other, so a client that connects and says nothing never holds the socket's service: each
// waits at most `timeout`, at most `maxPerUser` of one user (his oldest goes first) and `max`
// in all (the oldest goes first). Only a silent connection is ever dropped for those bounds:
// one whose message has come is kept, outside them, until TakeReady gives it to the caller,
// so that a user's flood of connections never closes unread what he or another client of the
// same account (a job's filter beside its own user's flood) sent. Used by one serving thread;
// the caller polls their descriptors after its own.
class WaitingConnections {
public:
    // At most this many accepts at each look, so that a flood faster than the accepts still
    // leaves the serving thread its turn with the connections it holds.
    static constexpr int kAcceptBurst = 4 * ipc::SeqPacketListener::kBacklog;

    WaitingConnections(std::size_t max, std::size_t maxPerUser, std::chrono::milliseconds timeout)
        : max_(max), maxPerUser_(maxPerUser), timeout_(timeout) {}

    // Accepts the connections waiting on `listener` until none is left (up to kAcceptBurst), and
    // keeps each when `admit` (if given) takes its peer; one it does not take is closed at once. An accept
    // that fails for want of descriptors or memory is logged as `what`'s and followed by a short pause, so
    // the daemon serves on without spinning.
    void AcceptFrom(ipc::SeqPacketListener& listener, const std::string& what,
                    const std::function<bool(const ipc::PeerCredentials&)>& admit = {});

    // Their descriptors, to poll for input after the caller's own.
    void AppendPollFds(std::vector<pollfd>& fds) const;
    // After the poll (`theirs`: the entries AppendPollFds added, in order): the connections
    // that have something to read, in the order they came; those past their time are dropped.
    std::vector<ipc::SeqPacketSocket> TakeReady(std::span<const pollfd> theirs);

    std::size_t size() const { return waiting_.size(); }
    void clear() { waiting_.clear(); }

private:
    void Keep(ipc::SeqPacketSocket accepted, const std::function<bool(const ipc::PeerCredentials&)>& admit);

    struct Waiting {
        ipc::SeqPacketSocket socket;
        uid_t user = 0;
        std::chrono::steady_clock::time_point until;
        bool spoke = false;  // its message has come: outside the bounds
    };
    // Marks the connections whose message has come since they were accepted.
    void NoteSpoken();
    const std::size_t max_;
    const std::size_t maxPerUser_;
    const std::chrono::milliseconds timeout_;
    std::list<Waiting> waiting_;
};

}  // namespace brisquel::monitor
