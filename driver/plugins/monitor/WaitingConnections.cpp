/*
 * Accepts clients without blocking and holds them, in order of arrival, until they have something
 * to read. AcceptFrom hands each new connection to Keep, which checks its peer and makes room by
 * dropping a silent one when a bound is met. The serving thread then collects descriptors with
 * AppendPollFds, polls them, and passes the same entries to TakeReady, which moves the readable
 * connections out and drops the silent ones past their time.
 */
#include "driver/plugins/monitor/WaitingConnections.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace brisquel::monitor {
namespace {

constexpr std::chrono::milliseconds kBackOff{100};

// Whether a connection's message has come (or its client has gone: it is read, or found gone,
// at once).
bool HasSpoken(const ipc::SeqPacketSocket& socket) {
    pollfd p{socket.fd(), POLLIN, 0};
    int n = 0;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    // poll reports a hang-up or an error even though only POLLIN is asked for, which is how a
    // vanished client counts as having spoken.
    return n > 0 && p.revents != 0;
}

}  // namespace

void WaitingConnections::AcceptFrom(ipc::SeqPacketListener& listener, const std::string& what,
                                    const std::function<bool(const ipc::PeerCredentials&)>& admit) {
    for (int i = 0; i < kAcceptBurst; ++i) {
        // Cleared so that a failure that leaves errno alone is not judged by an older value.
        errno = 0;
        std::string error;
        auto accepted = listener.Accept(std::chrono::milliseconds(0), &error);
        if (!accepted) {
            // These mean that nobody is waiting, the call was interrupted or the client left: the
            // look ends quietly. Others, such as EMFILE, are logged and followed by the pause.
            if (errno != 0 && errno != ETIMEDOUT && errno != EAGAIN && errno != EWOULDBLOCK &&
                errno != EINTR && errno != ECONNABORTED) {
                std::fprintf(stderr, "qovaslm: %s: %s\n", what.c_str(), error.c_str());
                std::this_thread::sleep_for(kBackOff);
            }
            return;
        }
        Keep(std::move(*accepted), admit);
    }
}

void WaitingConnections::NoteSpoken() {
    for (Waiting& w : waiting_) w.spoke = w.spoke || HasSpoken(w.socket);
}

void WaitingConnections::Keep(ipc::SeqPacketSocket accepted,
                              const std::function<bool(const ipc::PeerCredentials&)>& admit) {
    const auto peer = accepted.Peer();
    if (!peer || (admit && !admit(*peer))) return;
    const auto until = std::chrono::steady_clock::now() + timeout_;
    // A message that is already here puts the connection outside the bounds, so nothing is dropped
    // for it.
    if (HasSpoken(accepted)) {
        waiting_.push_back(Waiting{std::move(accepted), peer->uid, until, true});
        return;
    }
    const auto silentOf = [&](const Waiting& w) { return !w.spoke && w.user == peer->uid; };
    const auto silent = [](const Waiting& w) { return !w.spoke; };
    auto count = [&](const auto& pred) {
        return static_cast<std::size_t>(std::count_if(waiting_.begin(), waiting_.end(), pred));
    };
    // A bound is met: those that have spoken since they came are no longer counted.
    if (count(silentOf) >= maxPerUser_ || count(silent) >= max_) NoteSpoken();
    // With maxPerUser_ at 2 and two silent connections of this user, a third drops the first. One
    // removal serves both bounds, since a user's silent connection is also one of all the silent
    // ones. The bounds must be at least 1, so that a count that meets one proves there is an entry
    // to erase.
    if (count(silentOf) >= maxPerUser_) {
        waiting_.erase(std::find_if(waiting_.begin(), waiting_.end(), silentOf));
    } else if (count(silent) >= max_) {
        waiting_.erase(std::find_if(waiting_.begin(), waiting_.end(), silent));
    }
    waiting_.push_back(Waiting{std::move(accepted), peer->uid, until, false});
}

void WaitingConnections::AppendPollFds(std::vector<pollfd>& fds) const {
    for (const Waiting& w : waiting_) fds.push_back({w.socket.fd(), POLLIN, 0});
}

std::vector<ipc::SeqPacketSocket> WaitingConnections::TakeReady(std::span<const pollfd> theirs) {
    // The entries are matched by descriptor, not by place: a connection dropped or added since
    // the poll would shift the places onto another client's connection.
    std::vector<ipc::SeqPacketSocket> ready;
    for (const pollfd& p : theirs) {
        if (p.revents == 0) continue;
        const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                     [&](const Waiting& w) { return w.socket.fd() == p.fd; });
        if (it == waiting_.end()) continue;
        ready.push_back(std::move(it->socket));
        waiting_.erase(it);
    }
    const auto now = std::chrono::steady_clock::now();
    // Runs after the readable ones are taken out, so a message the poll saw is delivered even if
    // its connection's time has just run out.
    waiting_.remove_if([&](const Waiting& w) { return !w.spoke && now >= w.until; });
    return ready;
}

}  // namespace brisquel::monitor
