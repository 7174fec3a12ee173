#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "platform/spooler/Spooler.h"

namespace brisquel::monitor {

// Has the spooler release the jobs the daemon sent back while a run held their printer. A job
// is released once the spooler has it held (its backend may still be ending when the run
// ends); one that has ended meanwhile, or that the spooler does not know, needs nothing, and
// one not held within kGiveUp is left as it is, with a log line. Works on a thread of its own,
// so the socket that asked is not held up by the scheduler.
class SpoolerLetGo {
public:
    static constexpr std::chrono::milliseconds kGiveUp{60000};
    static constexpr std::chrono::milliseconds kStep{200};

    explicit SpoolerLetGo(spooler::Spooler& spooler, std::chrono::milliseconds giveUp = kGiveUp);
    // Ends the thread; jobs not released by then stay held.
    ~SpoolerLetGo();
    SpoolerLetGo(const SpoolerLetGo&) = delete;
    SpoolerLetGo& operator=(const SpoolerLetGo&) = delete;

    void Add(std::uint32_t jobId);
    // Jobs still to be released.
    std::size_t Pending() const;

private:
    void Run();

    spooler::Spooler& spooler_;
    const std::chrono::milliseconds giveUp_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::uint32_t, std::chrono::steady_clock::time_point> jobs_;  // by id: when added
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace brisquel::monitor
