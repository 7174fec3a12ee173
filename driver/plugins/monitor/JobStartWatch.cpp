/*
 * Records under one mutex which job last claimed the port, which was last sent back and which
 * starts came lately; changes to the first two wake the waiters.
 */
#include "driver/plugins/monitor/JobStartWatch.h"

#include <algorithm>

namespace brisquel::monitor {

void JobStartWatch::Note(std::uint32_t jobId) {
    {
        std::lock_guard lock(mutex_);
        last_ = jobId;
    }
    // All are woken, since each waiter may be after a different job.
    changed_.notify_all();
}

bool JobStartWatch::Started(std::uint32_t jobId) {
    std::lock_guard lock(mutex_);
    return last_ == jobId;
}

bool JobStartWatch::StartedOrNever(std::uint32_t jobId) {
    std::lock_guard lock(mutex_);
    return last_ == jobId || neverStarts_ == jobId;
}

bool JobStartWatch::WaitFor(std::uint32_t jobId, std::chrono::milliseconds timeout,
                            const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return last_ == jobId || neverStarts_ == jobId || stop; });
    // Read again under the lock: a stop, timeout or sent-back job also ends the wait.
    return last_ == jobId;
}

void JobStartWatch::NeverStarts(std::uint32_t jobId) {
    {
        std::lock_guard lock(mutex_);
        neverStarts_ = jobId;
    }
    changed_.notify_all();
}

void JobStartWatch::Came(std::uint32_t jobId) {
    std::lock_guard lock(mutex_);
    came_.push_back(jobId);
    // Repeated ids each take a place; the 65th entry pushes out the oldest.
    if (came_.size() > kCameKept) came_.pop_front();
}

bool JobStartWatch::StartCame(std::uint32_t jobId) {
    std::lock_guard lock(mutex_);
    return std::find(came_.begin(), came_.end(), jobId) != came_.end();
}

void JobStartWatch::Wake() {
    // Under the lock: a waiter that has just looked at its stop flag is asleep before this.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

}  // namespace brisquel::monitor
