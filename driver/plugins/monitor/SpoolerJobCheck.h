#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/spooler/Spooler.h"

namespace brisquel::monitor {

// What the spooler says of a job start on a job socket.
enum class StartVerdict {
    Accepted,
    Refused,   // the spooler does not run that job on that queue now
    NoAnswer,  // the spooler could not be asked
};
struct StartCheck {
    StartVerdict verdict = StartVerdict::Accepted;
    std::string why;  // Refused and NoAnswer: for the daemon's log
};

// Whether a job start names a job the spooler runs now on the start's queue. The start's own
// words (its job id and queue) are never believed: the spooler is asked. Which run of a job a
// start belongs to is the job server's to tell, by its ids (JobServer): a second start of a job
// while one of it waits or is on the port is refused there, and once that start's document has
// ended a new start of the job is taken whenever the spooler runs it again (a retry, a release
// after a hold), whatever its clock says of when it began. Thread-safe (the ports' job sockets
// share one).
class SpoolerJobCheck {
public:
    // `spooler`: not null.
    explicit SpoolerJobCheck(std::shared_ptr<spooler::Spooler> spooler) : spooler_(std::move(spooler)) {}

    // Asks the spooler about job `jobId` of `queue`.
    StartCheck Check(const std::string& queue, std::uint32_t jobId);
    // Whether the spooler has job `jobId` on `queue` still to start or starting: pending, held
    // (it may be released) or processing (false when it gives no answer). Only such a job's
    // start is worth a transaction's wait.
    bool Holds(const std::string& queue, std::uint32_t jobId);

private:
    const std::shared_ptr<spooler::Spooler> spooler_;
};

}  // namespace brisquel::monitor
