#pragma once

#include <chrono>
#include <cstdint>

namespace brisquel {

// The one source of time for time-outs and waits, so that a 300-second time-out is tested
// in milliseconds. Monotonic milliseconds; thread-safe.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t NowMs() const = 0;
    virtual void SleepFor(std::chrono::milliseconds duration) = 0;
};

// The real clock (steady_clock, this_thread::sleep_for). One per process, never destroyed.
Clock& SystemClock();

}  // namespace brisquel
