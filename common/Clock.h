#pragma once

#include <atomic>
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

// A clock that only moves when told to, or when a sleeper sleeps: SleepFor advances the time
// by the requested duration at once, so loops that poll with sleeps run instantly and see the
// time they expect. Advance() lets a test move time from outside.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::uint64_t startMs = 1000) : now_(startMs) {}
    std::uint64_t NowMs() const override { return now_.load(); }
    void SleepFor(std::chrono::milliseconds duration) override { Advance(duration); }
    void Advance(std::chrono::milliseconds duration) { now_ += static_cast<std::uint64_t>(duration.count()); }

private:
    std::atomic<std::uint64_t> now_;
};

}  // namespace brisquel
