#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/spooler/Spooler.h"

namespace brisquel::monitor {

// What the spooler says of a job start on a job socket.
enum class StartVerdict {
    Accepted,
    Refused,   // the spooler does not run that job on that queue now, or its start came already
    NoAnswer,  // the spooler could not be asked
};
struct StartCheck {
    StartVerdict verdict = StartVerdict::Accepted;
    std::string why;  // Refused and NoAnswer: for the daemon's log
};

// Whether a job start names a job the spooler runs now on the start's queue, and is the first
// start of that run of the job. The start's own words (its job id and queue) are never
// believed: the spooler is asked. A job runs again when the spooler retries it or releases
// it after a hold, each time with a new time it began processing; a start of a run whose
// start was already taken is refused. Thread-safe (the ports' job sockets share one).
class SpoolerJobCheck {
public:
    // How many accepted starts are remembered (the oldest is forgotten first).
    static constexpr std::size_t kRemembered = 256;

    // `spooler`: not null.
    explicit SpoolerJobCheck(std::shared_ptr<spooler::Spooler> spooler) : spooler_(std::move(spooler)) {}

    // Asks the spooler about job `jobId` of `queue`; an accepted start is remembered.
    StartCheck Check(const std::string& queue, std::uint32_t jobId);

private:
    struct Taken {
        std::string queue;
        std::uint32_t jobId = 0;
        std::optional<std::chrono::sys_seconds> processing;
    };
    const std::shared_ptr<spooler::Spooler> spooler_;
    std::mutex mutex_;
    std::deque<Taken> taken_;
};

}  // namespace brisquel::monitor
