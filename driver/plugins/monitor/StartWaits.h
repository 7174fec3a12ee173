#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string_view>
#include <thread>

#include "driver/plugins/monitor/PortQueue.h"

namespace brisquel::monitor {

// The transactions of the system's own users (a job's filter) that name a job not started on
// the port yet: a filter starts with its job, and its first transactions may reach the daemon
// before the backend's start; served at once they would open a session of their own, which the
// job's start would then wait out. They wait here, beside each other and off the port's
// thread, so that no wait for a job holds up any other request of the port.
//
// Only a few wait at a time: at most `perJob` naming one job and `perUser` of one user (the
// filters all run as one account: its own labels' requests do not count against that, see
// Park); the rest are refused as they come. A request waits only for a job the spooler has on
// the port's queue still to start (asked on this unit's thread, as the request comes to
// it: pending, held or processing); one naming any other job is refused. A request leaves for the port's
// queue (Hooks::release) as its job claims the port, or is sent back (never starts), or when `wait` has
// passed, and is dropped once its client hangs up. Thread-safe.
class StartWaits {
public:
    struct Limits {
        std::size_t perJob = 2;
        std::size_t perUser = 4;
        std::chrono::milliseconds wait{10000};
    };
    struct Hooks {
        // Whether the spooler holds job `jobId` on the port's queue, pending or processing.
        std::function<bool(std::uint32_t jobId)> spoolerHolds;
        // Whether job `jobId` has claimed the port for its start, or will never start there.
        std::function<bool(std::uint32_t jobId)> startedOrNever;
        // The request goes on to the port's queue: its job started (or never will), or its wait
        // is over.
        std::function<void(PortRequest request, std::uint32_t jobId)> release;
        // The request is refused with the busy reply (`reason` for the log).
        std::function<void(PortRequest request, std::uint32_t jobId, std::string_view reason)> refuse;
    };
    enum class Parked { Yes, JobFull, UserFull };

    static constexpr std::string_view kNotHeld =
        "the spooler has no such job on the queue, pending, held or processing";

    StartWaits(Limits limits, Hooks hooks) : limits_(limits), hooks_(std::move(hooks)) {}
    ~StartWaits() { Stop(); }
    StartWaits(const StartWaits&) = delete;
    StartWaits& operator=(const StartWaits&) = delete;

    // The request of `user` waits for job `jobId`'s start, when it has a place (it is taken from
    // `request` then, and left there otherwise). `labelsOwn`: it
    // names a label of the run holding the printer (from the filters' account): another
    // request of the same account never keeps it out, so the user's bound does not apply.
    Parked Park(PortRequest& request, std::uint32_t jobId, uid_t user, bool labelsOwn);
    std::size_t Waiting() const;

    void Start();
    // Every request still waiting is refused.
    void Stop();

private:
    struct Entry {
        PortRequest request;
        std::uint32_t jobId = 0;
        uid_t user = 0;
        bool labelsOwn = false;
        bool checked = false;  // the spooler was asked
        std::chrono::steady_clock::time_point until;
    };
    void Run();

    const Limits limits_;
    const Hooks hooks_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::list<Entry> waiting_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace brisquel::monitor
