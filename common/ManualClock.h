#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "common/Clock.h"

namespace brisquel {

// A clock that only moves when told to, or when a sleeper sleeps: SleepFor advances the time
// by the requested duration at once, so loops that poll with sleeps run instantly and see the
// time they expect. Advance() lets a test move time from outside. For tests only (its library
// is one that programs may not link).
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::uint64_t startMs = 1000);
    std::uint64_t NowMs() const override;
    void SleepFor(std::chrono::milliseconds duration) override;
    void Advance(std::chrono::milliseconds duration);

private:
    std::atomic<std::uint64_t> now_;
};

}  // namespace brisquel
