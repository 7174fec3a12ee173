#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>

namespace brisquel::monitor {

// Whose turn the port is after a file print. A user's file print holds the port as a document;
// when it kept anybody else from the port meanwhile (another user's request answered busy),
// that user's next file print waits as long after its end as it held the port, and at least
// kLeastSpacing: his prints then hold the port at most about half of any stretch, and the
// others have their turn between them. Nobody kept away: his next print may go at once.
//
// Times are milliseconds of the session's clock. Safe to use from several threads.
class PrintTurns {
public:
    static constexpr std::chrono::milliseconds kLeastSpacing{1500};

    void Started(uid_t uid, std::uint64_t nowMs);
    // A port request of `uid` was answered busy while a print runs.
    void KeptAway(uid_t uid);
    void Ended(std::uint64_t nowMs);
    // How much longer a file print of `uid` waits for its turn; 0 when it may start.
    std::uint64_t WaitOf(uid_t uid, std::uint64_t nowMs) const;

private:
    struct Print {
        uid_t uid = 0;
        std::uint64_t startMs = 0;
        std::uint64_t endMs = 0;
        bool keptOthers = false;
    };
    mutable std::mutex mutex_;
    bool running_ = false;
    Print current_;
    bool ended_ = false;  // last_ holds a print that has ended
    Print last_;
};

}  // namespace brisquel::monitor
