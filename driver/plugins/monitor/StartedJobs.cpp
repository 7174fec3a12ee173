#include "driver/plugins/monitor/StartedJobs.h"

#include <algorithm>
#include <cerrno>

namespace brisquel::monitor {
namespace {

constexpr short kHangUp = POLLHUP | POLLRDHUP | POLLERR | POLLNVAL;

}  // namespace

std::size_t StartedJobs::CountOf(pid_t client) const {
    return static_cast<std::size_t>(std::count_if(
        waiting_.begin(), waiting_.end(), [&](const StartedJob& j) { return j.clientPid == client; }));
}

void StartedJobs::Push(StartedJob job) {
    if (waiting_.size() >= kTotal) {
        // The newest job of a client with the most waiting goes: a flood of clients costs its
        // own latest comers, never a job that waited its turn.
        std::map<pid_t, std::size_t> counts;
        std::size_t most = 0;
        for (const StartedJob& j : waiting_) most = std::max(most, ++counts[j.clientPid]);
        const auto newest = std::find_if(waiting_.rbegin(), waiting_.rend(),
                                         [&](const StartedJob& j) { return counts[j.clientPid] == most; });
        Take(std::next(newest).base());
    }
    lastTurn_.try_emplace(job.clientPid, 0);
    job.serial = ++serials_;
    waiting_.push_back(std::move(job));
}

void StartedJobs::AppendPollFds(std::vector<pollfd>& fds) {
    polled_.clear();
    for (const StartedJob& j : waiting_) {
        fds.push_back({j.client.fd(), POLLRDHUP, 0});
        polled_.push_back(j.serial);
    }
}

std::vector<StartedJob> StartedJobs::TakeGone(std::span<const pollfd> theirs) {
    // By the job each entry was added for, not by its place: a job queued or dropped since
    // the poll moves the places, and a hang-up read by place would take out a job whose client
    // is still there (nor is a descriptor enough: a dropped job's may be a new one's by now).
    std::vector<StartedJob> gone;
    for (std::size_t at = 0; at < theirs.size() && at < polled_.size(); ++at) {
        if ((theirs[at].revents & kHangUp) == 0) continue;
        const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                     [&](const StartedJob& j) { return j.serial == polled_[at]; });
        if (it != waiting_.end()) gone.push_back(std::move(*Take(it)));
    }
    polled_.clear();
    return gone;
}

std::vector<StartedJob> StartedJobs::TakeWhere(const std::function<bool(const StartedJob&)>& pred) {
    std::vector<StartedJob> taken;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        auto next = std::next(it);
        if (pred(*it)) taken.push_back(std::move(*Take(it)));
        it = next;
    }
    return taken;
}

std::optional<StartedJob> StartedJobs::Next(const std::function<bool(std::uint32_t jobId)>& isLabel) {
    if (isLabel) {
        const auto label = std::find_if(waiting_.begin(), waiting_.end(),
                                        [&](const StartedJob& j) { return isLabel(j.start.jobId); });
        if (label == waiting_.end()) return std::nullopt;
        return Take(label);
    }
    if (waiting_.empty()) return std::nullopt;
    // The client whose turn was longest ago (one never served first, the earliest comer among
    // equals: the list is in the order the jobs came).
    auto chosen = waiting_.begin();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        if (lastTurn_[it->clientPid] < lastTurn_[chosen->clientPid]) chosen = it;
    lastTurn_[chosen->clientPid] = ++turns_;
    return Take(chosen);
}

bool StartedJobs::Holds(std::string_view printer, std::uint32_t jobId) const {
    return std::any_of(waiting_.begin(), waiting_.end(), [&](const StartedJob& j) {
        return j.start.jobId == jobId && j.start.printer == printer;
    });
}

bool StartedJobs::Any(const std::function<bool(std::uint32_t jobId)>& isLabel) const {
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [&](const StartedJob& j) { return isLabel(j.start.jobId); });
}

std::optional<StartedJob> StartedJobs::Take(std::list<StartedJob>::iterator it) {
    StartedJob job = std::move(*it);
    waiting_.erase(it);
    // A client keeps its place in the turns only while it has jobs waiting.
    if (CountOf(job.clientPid) == 0) lastTurn_.erase(job.clientPid);
    return job;
}

bool StartedJobs::Gone(const ipc::SeqPacketSocket& client) {
    pollfd p{client.fd(), POLLRDHUP, 0};
    int n = 0;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return client.fd() < 0 || (n > 0 && (p.revents & kHangUp) != 0);
}

}  // namespace brisquel::monitor
