#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/exports/WorkerSlot.h"
#include "devicectl/exports/WorkerStart.h"

namespace rondelinectrl {

// The worker frame of one burner object (burner 0 to 3 of a unit, or the external drive as
// device 5, burner 0): the installed disc record and context, the one worker thread (tray,
// burn, grab, streaming, auto insert) and the last result.
//
// Start(record, context, operation) works as the robot frame's (RobotWorkerFrame.h) with
// the disc record: kind 0x40000000 (device, burner, code 0, value 0), install, start unless a
// worker runs. At the end, in one step under the unit's lock, the worker frees the slot and
// reports kind 0x80000000 with code = the operation's result (value 0); the answer becomes
// the last result, or the result itself when no record is installed.
//
// What the burner does at its own end before the report (clearing its busy flag, waiting
// out a hold, the event-log line) belongs at the end of the operation: it must not run under
// the unit's lock.
class DiscWorkerFrame {
public:
    using Operation = std::function<std::uint32_t()>;

    DiscWorkerFrame(std::recursive_mutex& unitLock, std::int32_t device, std::int32_t burner);
    ~DiscWorkerFrame() = default;
    DiscWorkerFrame(const DiscWorkerFrame&) = delete;
    DiscWorkerFrame& operator=(const DiscWorkerFrame&) = delete;

    std::int32_t Device() const { return device_.load(); }
    std::int32_t Burner() const { return burner_.load(); }
    void SetIndexes(std::int32_t device, std::int32_t burner);

    void Install(const DiscCallbackRecord& record, std::uintptr_t context);
    // Calls the installed record with device, burner and context; an empty record gives
    // answerWhenEmpty. Not under the lock.
    std::uint32_t Report(std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                         std::uint32_t answerWhenEmpty = 1) const;
    // The same with another burner index (the slow-step events always carry burner 0).
    std::uint32_t ReportAs(std::int32_t burner, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                           std::uint32_t answerWhenEmpty = 1) const;

    WorkerStart Start(const DiscCallbackRecord& record, std::uintptr_t context, Operation operation);

    bool IsRunning() const { return slot_.IsRunning(); }
    void WaitForWorker() { slot_.Join(); }
    // The same with a bound (a worker given up as stuck may never end): false when it still
    // runs after `limit`.
    bool WaitForWorkerFor(std::chrono::milliseconds limit) { return slot_.JoinFor(limit); }

    // The last result. It is stored when the end report has returned (it is that report's
    // answer), so a waiter that learns of the end from inside the report (a busy flag cleared
    // by its callback) calls WaitForWorker() before it reads the result.
    std::uint32_t GetLastRetVal() const { return lastResult_.load(); }
    // The last worker's own result, as the operation returned it (its end report's code).
    std::uint32_t GetLastWorkerResult() const { return workerResult_.load(); }

    // Stored when an operation ends with an exception instead of a result.
    static constexpr std::uint32_t kFailedOperationResult = 0x40000;

private:
    void FinishThread(std::uint32_t result);

    std::recursive_mutex& unitLock_;
    std::atomic<std::int32_t> device_;
    std::atomic<std::int32_t> burner_;
    mutable std::mutex stateMutex_;  // record and context
    DiscCallbackRecord record_;
    std::uintptr_t context_ = 0;
    std::atomic<std::uint32_t> lastResult_{0};
    std::atomic<std::uint32_t> workerResult_{0};
    WorkerSlot slot_;  // last: joined before the state above goes away
};

}  // namespace rondelinectrl
