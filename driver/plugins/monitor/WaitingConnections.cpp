#include "driver/plugins/monitor/WaitingConnections.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace brisquel::monitor {
namespace {

constexpr std::chrono::milliseconds kBackOff{100};

}  // namespace

void WaitingConnections::AcceptFrom(ipc::SeqPacketListener& listener, const std::string& what,
                                    const std::function<bool(const ipc::PeerCredentials&)>& admit) {
    for (int i = 0; i < kAcceptBurst; ++i) {
        errno = 0;
        std::string error;
        auto accepted = listener.Accept(std::chrono::milliseconds(0), &error);
        if (!accepted) {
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

void WaitingConnections::Keep(ipc::SeqPacketSocket accepted,
                              const std::function<bool(const ipc::PeerCredentials&)>& admit) {
    const auto peer = accepted.Peer();
    if (!peer || (admit && !admit(*peer))) return;
    const auto mine = static_cast<std::size_t>(std::count_if(
        waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.user == peer->uid; }));
    if (mine >= maxPerUser_) {
        waiting_.erase(std::find_if(waiting_.begin(), waiting_.end(),
                                    [&](const Waiting& w) { return w.user == peer->uid; }));
    } else if (waiting_.size() >= max_) {
        waiting_.pop_front();
    }
    waiting_.push_back(Waiting{std::move(accepted), peer->uid, std::chrono::steady_clock::now() + timeout_});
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
    waiting_.remove_if([&](const Waiting& w) { return now >= w.until; });
    return ready;
}

}  // namespace brisquel::monitor
