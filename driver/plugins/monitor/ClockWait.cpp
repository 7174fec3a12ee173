/*
 * Blocks a thread until a condition holds or a timeout on the clock passes, in steps that a change
 * of the generation counter cuts short.
 */
#include "driver/plugins/monitor/ClockWait.h"

#include <algorithm>

namespace brisquel::monitor {

void ClockWait::Notify() {
    {
        std::lock_guard lock(mutex_);
        ++generation_;
    }
    changed_.notify_all();
}

bool ClockWait::WaitFor(std::chrono::milliseconds timeout, std::chrono::milliseconds step,
                        const std::function<bool()>& done) {
    const std::uint64_t start = clock_.NowMs();
    const auto limit = static_cast<std::uint64_t>(timeout.count());
    std::unique_lock lock(mutex_);
    for (;;) {
        // Tested before the deadline, so a zero timeout still gets one look at the condition.
        if (done()) return true;
        const std::uint64_t now = clock_.NowMs();
        const std::uint64_t elapsed = now - start;
        if (elapsed >= limit) return false;
        const auto thisStep =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(step.count()), limit - elapsed);
        auto real = std::chrono::milliseconds(thisStep);
        if (realSlice_.count() > 0) real = std::min(real, realSlice_);
        // Read under the lock held since done() ran, so a Notify after that check changes the
        // count and is not missed.
        const std::uint64_t seen = generation_;
        const bool woken = changed_.wait_for(lock, real, [&] { return generation_ != seen; });
        if (woken) continue;
        const std::uint64_t moved = clock_.NowMs() - now;
        if (moved < thisStep) {
            // Notify needs this mutex, so it is not held while sleeping. With a 100 ms step and a
            // clock that stood still, all 100 ms are slept here.
            lock.unlock();
            clock_.SleepFor(std::chrono::milliseconds(thisStep - moved));
            lock.lock();
        }
    }
}

void ClockWait::Pause(std::chrono::milliseconds duration, const std::function<bool()>& interrupt) {
    WaitFor(duration, duration, interrupt);
}

}  // namespace brisquel::monitor
