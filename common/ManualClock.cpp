/*
 * Keeps simulated time as one atomic count of milliseconds.
 */
#include "common/ManualClock.h"

namespace brisquel {

ManualClock::ManualClock(std::uint64_t startMs) : now_(startMs) {}

std::uint64_t ManualClock::NowMs() const {
    return now_.load();
}

void ManualClock::SleepFor(std::chrono::milliseconds duration) {
    Advance(duration);
}

void ManualClock::Advance(std::chrono::milliseconds duration) {
    // The addition is atomic, so steps from several threads add up: 1000 advanced by 250 reads
    // 1250.
    now_ += static_cast<std::uint64_t>(duration.count());
}

}  // namespace brisquel
