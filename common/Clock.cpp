/*
 * Supplies the process-wide real clock: time is read from steady_clock, so changes to the system
 * date cannot disturb a time-out.
 */
#include "common/Clock.h"

#include <thread>

namespace brisquel {
namespace {

class SteadyClock final : public Clock {
public:
    std::uint64_t NowMs() const override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    void SleepFor(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

Clock& SystemClock() {
    // Built on the first call; the language makes that first construction thread-safe.
    static SteadyClock clock;
    return clock;
}

}  // namespace brisquel
