/*
 * Keeps the waiting port requests in one deque in arrival order and chooses among them by rank
 * only when serving. Callers ask Admits before Push, which does not check the limits itself, and
 * get requests back through Pop or the Take methods. Two counters, for first and for untrusted
 * requests, follow the deque, so every removal has to go through Forget.
 */
#include "driver/plugins/monitor/PortQueue.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace brisquel::monitor {

PortQueue::Admission PortQueue::Admits(uid_t user, bool trusted, bool first) const {
    if (first) return first_ < limits_.firstRoom ? Admission::Queued : Admission::Full;
    const std::size_t others = waiting_.size() - first_;
    if (trusted) return others < limits_.total ? Admission::Queued : Admission::Full;
    if (WaitingOf(user) >= limits_.perUser) return Admission::ShareTaken;
    // With the default limits, 64 - 16 leaves 48 places for untrusted users; the comparison keeps
    // the unsigned subtraction from wrapping.
    const std::size_t room = limits_.total > limits_.trustedRoom ? limits_.total - limits_.trustedRoom : 0;
    return untrusted_ < room && others < limits_.total ? Admission::Queued : Admission::Full;
}

void PortQueue::Push(PortRequest request, uid_t user, bool trusted, Clock::time_point now, bool first) {
    if (first) {
        ++first_;
    } else if (!trusted) {
        ++untrusted_;
    }
    waiting_.push_back(Waiting{std::move(request), user, trusted, now + limits_.deadline, first});
}

void PortQueue::Forget(const Waiting& w) {
    // Mirrors Push: a first request was counted only as first, even when its user is untrusted.
    if (w.first) {
        --first_;
    } else if (!w.trusted) {
        --untrusted_;
    }
}

std::optional<PortRequest> PortQueue::Pop() {
    if (waiting_.empty()) return std::nullopt;
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [](const Waiting& w) { return w.first; });
    if (it == waiting_.end())
        it = std::find_if(waiting_.begin(), waiting_.end(), [](const Waiting& w) { return w.trusted; });
    if (it == waiting_.end()) it = waiting_.begin();
    // Reads the entry's flags, so it must come before the erase.
    Forget(*it);
    PortRequest request = std::move(it->request);
    waiting_.erase(it);
    return request;
}

template <typename Pred>
std::vector<PortRequest> PortQueue::TakeWhere(Pred pred) {
    std::vector<PortRequest> taken;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (!pred(*it)) {
            ++it;
            continue;
        }
        Forget(*it);
        taken.push_back(std::move(it->request));
        // Erasing invalidates the deque's iterators, so the loop goes on from the returned one.
        it = waiting_.erase(it);
    }
    return taken;
}

std::vector<PortRequest> PortQueue::TakeExpired(Clock::time_point now) {
    // With the default 30000 ms, a request pushed at t is expired from exactly t + 30000 ms.
    return TakeWhere([now](const Waiting& w) { return now >= w.deadline; });
}

std::vector<PortRequest> PortQueue::TakeAbandoned() {
    return TakeWhere([](const Waiting& w) { return ClientGone(w.request.client); });
}

std::vector<PortRequest> PortQueue::TakeAll() {
    return TakeWhere([](const Waiting&) { return true; });
}

std::size_t PortQueue::WaitingOf(uid_t user) const {
    return static_cast<std::size_t>(
        std::count_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.user == user; }));
}

bool PortQueue::ClientGone(const ipc::SeqPacketSocket& client) {
    // The client has sent its one request and waits for the answer: anything its end shows
    // now but a hang-up or an error is no reason to think it gone.
    pollfd p{client.fd(), 0, 0};
    int n = 0;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    // poll skips a negative descriptor and reports nothing for it, so that case is tested apart.
    // Hang-ups and errors are reported even though no events were asked for.
    return client.fd() < 0 || (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0);
}

}  // namespace brisquel::monitor
