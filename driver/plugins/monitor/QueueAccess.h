#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/Clock.h"
#include "platform/spooler/Spooler.h"

namespace brisquel::monitor {

// Whether the scheduler takes a job for `queue` from the user `uid`, judged as it judges a
// job's requesting user: with an allowed list only its users and the members of its
// "@group"s, with a denied list everybody but those; names compare regardless of case. A uid
// without a user name may print only where everybody may.
bool UserMayPrint(const spooler::PrinterInfo& queue, uid_t uid);

// What the queue check says of a user: the queue's rules let him print, they do not, or the
// scheduler has given no rules to judge by (it did not answer in time, or could not say).
enum class QueueAnswer { Allowed, Refused, NoAnswer };

// The queues' rules as the scheduler gives them. Rules older than kFresh are asked for again,
// so that a change counts within a second, and a flood of requests is no flood of questions:
// one question per queue is out at a time.
//
// The scheduler is asked on a thread of its own, and no lock is held while it answers. While a
// new answer is on its way the last known rules are judged by, at once, as long as they are
// younger than kMaxAge: a slow scheduler costs a user it allows nothing. Only a caller with no
// rules that young waits, for at most the deadline from the moment the question was asked, and
// then hears NoAnswer; while that question is still out, the next callers hear it at once. A
// question that fails (the scheduler cannot be reached, or does not know the queue) leaves the
// known rules as they were. Trusted users are judged by the callers before they get here (they
// never wait on the scheduler). Ages are measured on the given clock, the deadline in real time.
class QueueAccess {
public:
    static constexpr std::chrono::milliseconds kFresh{1000};
    static constexpr std::chrono::milliseconds kMaxAge{60000};
    static constexpr std::chrono::milliseconds kDeadline{250};

    // `spooler`: not null. The asking thread owns it with the caller: a question still out at
    // destruction leaves that thread running until the scheduler answers, and the spooler goes
    // no earlier than the thread. `clock`: nullptr for the system clock.
    explicit QueueAccess(std::shared_ptr<spooler::Spooler> spooler,
                         std::chrono::milliseconds deadline = kDeadline, Clock* clock = nullptr);
    // Does not wait for a question the scheduler has not answered yet.
    ~QueueAccess();
    QueueAccess(const QueueAccess&) = delete;
    QueueAccess& operator=(const QueueAccess&) = delete;

    QueueAnswer Judge(const std::string& queue, uid_t uid);
    bool MayPrint(const std::string& queue, uid_t uid) { return Judge(queue, uid) == QueueAnswer::Allowed; }

    // Questions the scheduler has been asked (for the tests).
    std::uint64_t Questions() const;

private:
    struct Known {
        std::optional<spooler::PrinterInfo> info;  // the last rules the scheduler gave
        std::uint64_t answeredMs = 0;              // on the clock
        bool asking = false;                       // a question is out
        std::chrono::steady_clock::time_point asked;
        std::uint64_t answers = 0;  // answers and failures of the questions
    };
    // What the asking thread shares with its owner, and keeps when the owner goes first.
    struct Shared {
        std::mutex mutex;
        std::condition_variable answered;
        std::condition_variable toAsk;
        std::map<std::string, Known> known;  // by queue; entries stay, so references to them do
        std::deque<std::string> questions;
        bool stop = false;
        bool inQuestion = false;  // the thread waits for the scheduler
        std::uint64_t questionsAsked = 0;
    };
    static void AskThread(const std::shared_ptr<Shared>& shared, spooler::Spooler& spooler, Clock& clock);
    // The known rules of `known` that are young enough to judge by.
    std::optional<spooler::PrinterInfo> Usable(const Known& known, std::uint64_t nowMs) const;

    const std::chrono::milliseconds deadline_;
    Clock& clock_;
    std::shared_ptr<Shared> shared_;
    std::thread asker_;
};

}  // namespace brisquel::monitor
