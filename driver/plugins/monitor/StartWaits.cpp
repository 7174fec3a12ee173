/*
 * Parks requests in a list shared by callers and one worker thread, with the mutex guarding the
 * list and the stop flag. Park appends an entry, and Run has the spooler asked about it once, then
 * releases, refuses or drops it. An entry leaves the list before its request is handed to a hook,
 * so no request is handed on twice. The release, refuse and spoolerHolds hooks run with the mutex
 * free, while startedOrNever runs under it and so must not call Park or Waiting.
 */
#include "driver/plugins/monitor/StartWaits.h"

#include <algorithm>
#include <vector>

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

// How often the waiting requests look whether their jobs started.
constexpr std::chrono::milliseconds kLook = 20ms;
constexpr std::string_view kStopping = "the daemon stops";

}  // namespace

StartWaits::Parked StartWaits::Park(PortRequest& request, std::uint32_t jobId, uid_t user, bool labelsOwn) {
    {
        std::lock_guard lock(mutex_);
        const auto ofJob = static_cast<std::size_t>(std::count_if(
            waiting_.begin(), waiting_.end(), [&](const Entry& e) { return e.jobId == jobId; }));
        // Labels' requests count here too: with perJob 2, a third request naming the same job is
        // turned away whoever sent it.
        if (ofJob >= limits_.perJob) return Parked::JobFull;
        const auto ofUser =
            static_cast<std::size_t>(std::count_if(waiting_.begin(), waiting_.end(), [&](const Entry& e) {
                return e.user == user && !e.labelsOwn;
            }));
        if (!labelsOwn && ofUser >= limits_.perUser) return Parked::UserFull;
        // The request is moved only after both bounds have passed, so on a refusal the caller
        // still has it to answer.
        waiting_.push_back(Entry{std::move(request), jobId, user, labelsOwn, false,
                                 std::chrono::steady_clock::now() + limits_.wait});
    }
    wake_.notify_all();
    return Parked::Yes;
}

std::size_t StartWaits::Waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

void StartWaits::Start() {
    std::lock_guard lock(mutex_);
    // A second call while the thread runs changes nothing; after Stop has joined it, a new thread
    // can be started.
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void StartWaits::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Joined without the mutex, which Run needs to see the flag and finish.
    if (thread_.joinable()) thread_.join();
    std::list<Entry> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(waiting_);
    }
    for (Entry& entry : left)
        if (hooks_.refuse) hooks_.refuse(std::move(entry.request), entry.jobId, kStopping);
}

void StartWaits::Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // No predicate is needed: a notification, a timeout or a spurious wake each just leads to
        // one more pass.
        wake_.wait_for(lock, kLook);
        if (stop_) break;
        // The spooler is asked about each request as it comes, with no lock held.
        std::vector<std::uint32_t> toAsk;
        for (const Entry& entry : waiting_)
            if (!entry.checked) toAsk.push_back(entry.jobId);
        if (!toAsk.empty()) {
            std::vector<std::pair<std::uint32_t, bool>> heard;
            lock.unlock();
            for (const std::uint32_t jobId : toAsk)
                heard.emplace_back(jobId, !hooks_.spoolerHolds || hooks_.spoolerHolds(jobId));
            lock.lock();
            for (const auto& [jobId, held] : heard) {
                for (auto it = waiting_.begin(); it != waiting_.end();) {
                    // One answer settles all unchecked entries of its job, including one parked
                    // while the spooler was asked; a repeated id then finds nothing left to do.
                    if (it->checked || it->jobId != jobId) {
                        ++it;
                        continue;
                    }
                    it->checked = true;
                    if (held) {
                        ++it;
                        continue;
                    }
                    Entry entry = std::move(*it);
                    it = waiting_.erase(it);
                    lock.unlock();
                    if (hooks_.refuse) hooks_.refuse(std::move(entry.request), entry.jobId, kNotHeld);
                    lock.lock();
                    // Starting over still ends, since entries already handled are checked or gone.
                    it = waiting_.begin();  // the list may have changed meanwhile
                }
            }
        }
        const auto now = std::chrono::steady_clock::now();
        std::vector<Entry> going;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (!it->checked) {
                ++it;
                continue;
            }
            if (PortQueue::ClientGone(it->request.client)) {
                // Tested before the deadline and the start, so a request whose client hung up is
                // not released even when its job has just started.
                it = waiting_.erase(it);  // nobody would hear it answered
            } else if (now >= it->until || (hooks_.startedOrNever && hooks_.startedOrNever(it->jobId))) {
                going.push_back(std::move(*it));
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
        if (going.empty()) continue;
        lock.unlock();
        for (Entry& entry : going)
            if (hooks_.release) hooks_.release(std::move(entry.request), entry.jobId);
        lock.lock();
    }
}

}  // namespace brisquel::monitor
