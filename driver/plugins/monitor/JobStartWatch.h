#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace brisquel::monitor {

// Which job last claimed a port for its start. A job's filter and its backend start together,
// so a transaction of the filter may reach the daemon before the backend's job start; it
// waits here for that job's claim instead of opening a session of its own. Thread-safe.
class JobStartWatch {
public:
    // The job `jobId` has claimed the port for its start: wakes whoever waits for it.
    void Note(std::uint32_t jobId);
    // Whether `jobId` is the job that last claimed the port.
    bool Started(std::uint32_t jobId);
    // Whether `jobId` is the job that last claimed the port, or the last one that never will.
    bool StartedOrNever(std::uint32_t jobId);
    // True as soon as `jobId` is the job that last claimed the port (at once when it already
    // is); false when `timeout` of real time passes first, when `stop` holds at a Wake, or
    // as soon as the job will never start.
    bool WaitFor(std::uint32_t jobId, std::chrono::milliseconds timeout, const std::atomic<bool>& stop);
    // Has the waiters look at their stop flag.
    void Wake();
    // The job `jobId` will not start on the port (a run holding the printer sent it back):
    // whoever waits for it, or comes to wait, goes at once.
    void NeverStarts(std::uint32_t jobId);
    // The job socket took a start of `jobId` from the spooler's backend (the spooler runs that
    // job on the port's queue now): it waits for the port. Kept for the last kCameKept starts.
    void Came(std::uint32_t jobId);
    // Whether a start of `jobId` came (Came) among the last kCameKept.
    bool StartCame(std::uint32_t jobId);

private:
    static constexpr std::size_t kCameKept = 64;
    std::deque<std::uint32_t> came_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint32_t last_ = 0;
    std::uint32_t neverStarts_ = 0;  // the last job sent back
};

}  // namespace brisquel::monitor
