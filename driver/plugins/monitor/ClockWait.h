#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "common/Clock.h"

namespace brisquel::monitor {

// Waits for a condition that other threads change, measured on the injectable clock, and
// wakes as soon as one of them calls Notify().
//
// A wait runs in steps of the caller's polling period: each step waits on the condition
// variable for real time, and when the clock has not moved by the whole step meanwhile (a
// manual clock in a test) advances it by the rest, so a wait of ten seconds costs ten seconds
// of real time with the system clock and a few milliseconds with a manual one. `realSlice`
// caps the real time of one step (0: the whole step; tests give a millisecond or so).
class ClockWait {
public:
    ClockWait(Clock& clock, std::chrono::milliseconds realSlice) : clock_(clock), realSlice_(realSlice) {}

    Clock& clock() const { return clock_; }

    // Wakes every waiter to look at its condition again.
    void Notify();

    // True as soon as `done` holds; false when `timeout` passes first. `done` is called with
    // the wait's own lock held and must not call Notify.
    bool WaitFor(std::chrono::milliseconds timeout, std::chrono::milliseconds step,
                 const std::function<bool()>& done);
    // Sleeps `duration` unless `interrupt` holds first (checked between steps and on Notify).
    void Pause(std::chrono::milliseconds duration, const std::function<bool()>& interrupt);

private:
    Clock& clock_;
    std::chrono::milliseconds realSlice_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t generation_ = 0;
};

}  // namespace brisquel::monitor
