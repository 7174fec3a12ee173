#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/spooler/Spooler.h"

namespace brisquel::monitor {

// Whether the scheduler takes a job for `queue` from the user `uid`, judged as it judges a
// job's requesting user: with an allowed list only its users and the members of its
// "@group"s, with a denied list everybody but those; names compare regardless of case. A uid
// without a user name may print only where everybody may.
bool UserMayPrint(const spooler::PrinterInfo& queue, uid_t uid);

// The queues' rules as the scheduler gives them, asked again once they are older than
// kFresh, so that a flood of requests does not become a flood of questions to the scheduler
// while a change of the rules counts within a second.
class QueueAccess {
public:
    static constexpr std::chrono::milliseconds kFresh{1000};

    explicit QueueAccess(spooler::Spooler& spooler) : spooler_(spooler) {}

    // False also when the scheduler cannot be asked.
    bool MayPrint(const std::string& queue, uid_t uid);

private:
    struct Known {
        std::chrono::steady_clock::time_point asked;
        std::optional<spooler::PrinterInfo> info;
    };
    spooler::Spooler& spooler_;
    std::mutex mutex_;
    std::map<std::string, Known> known_;
};

}  // namespace brisquel::monitor
