#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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
//
// The scheduler is asked on a thread of its own, one question at a time, and no lock is held
// while it answers: a caller waits for the answer at most the deadline from the moment the
// question was asked, and is refused after it. So a scheduler that does not answer costs a
// serving thread one deadline, not its service: while that question is still out, the
// callers for that queue are refused at once. Trusted users are judged by the callers before
// they get here (they never wait on the scheduler).
class QueueAccess {
public:
    static constexpr std::chrono::milliseconds kFresh{1000};
    static constexpr std::chrono::milliseconds kDeadline{250};

    explicit QueueAccess(spooler::Spooler& spooler, std::chrono::milliseconds deadline = kDeadline);
    // Waits for a question the scheduler has not answered yet.
    ~QueueAccess();
    QueueAccess(const QueueAccess&) = delete;
    QueueAccess& operator=(const QueueAccess&) = delete;

    // False also when the scheduler cannot be asked or has not answered within the deadline.
    bool MayPrint(const std::string& queue, uid_t uid);

private:
    struct Known {
        std::optional<spooler::PrinterInfo> info;
        std::chrono::steady_clock::time_point answered;
        bool everAnswered = false;
        bool asking = false;  // a question is out
        std::chrono::steady_clock::time_point asked;
        std::uint64_t answers = 0;
    };
    void AskThread();

    spooler::Spooler& spooler_;
    const std::chrono::milliseconds deadline_;
    std::mutex mutex_;
    std::condition_variable answered_;
    std::condition_variable toAsk_;
    std::map<std::string, Known> known_;  // by queue; entries stay, so references to them do
    std::deque<std::string> questions_;
    bool stop_ = false;
    std::thread asker_;
};

}  // namespace brisquel::monitor
