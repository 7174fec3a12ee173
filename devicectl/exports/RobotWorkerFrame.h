#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/exports/WorkerSlot.h"
#include "devicectl/exports/WorkerStart.h"

namespace rondelinectrl {

// The worker frame of a unit's robot link: the installed robot record and context, the one
// worker thread (robot action or wait), the last result and the error state.
//
// Start(record, context, operation):
//   1. calls the given record with kind 0x40000000 (code 0, value 0); 0 leaves everything as
//      it was (Refused);
//   2. installs the record and the context (later reports go to them);
//   3. when no worker runs: clears the error state and starts a worker that runs the
//      operation and then, in one step under the unit's lock, frees the slot, stores the
//      result as the last result and reports kind 0x80000000 (code 0, value 0).
// Steps 1 to 3 run under the unit's lock as well, so a start never falls between the end of
// one worker and its end report. The start event and the end report are made while holding
// the lock: a callback may call the library again, but must not wait for another thread that
// starts or ends a worker of the same unit.
//
// Thread safety: every member may be called from any thread. The lock is the unit's, shared
// with the unit's burner frames, and recursive so that a callback may start a worker.
class RobotWorkerFrame {
public:
    using Operation = std::function<std::uint32_t()>;

    RobotWorkerFrame(std::recursive_mutex& unitLock, std::int32_t device);
    ~RobotWorkerFrame() = default;
    RobotWorkerFrame(const RobotWorkerFrame&) = delete;
    RobotWorkerFrame& operator=(const RobotWorkerFrame&) = delete;

    std::int32_t Device() const { return device_.load(); }
    void SetDevice(std::int32_t device) { device_.store(device); }

    // Installs the record and context without starting anything (exports that report
    // through the link directly).
    void Install(const RobotCallbackRecord& record, std::uintptr_t context);
    // Calls the installed record with the device and context; an empty record gives
    // answerWhenEmpty. Not under the lock: progress reports of a running worker never block
    // a start or a status query.
    std::uint32_t Report(std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                         std::uint32_t answerWhenEmpty = 1) const;

    WorkerStart Start(const RobotCallbackRecord& record, std::uintptr_t context, Operation operation);

    bool IsRunning() const { return slot_.IsRunning(); }
    // Waits for the last worker's thread to end (tests, shutdown). Not from a callback
    // that holds the unit's lock.
    void WaitForWorker() { slot_.Join(); }
    // The same with a bound (a worker given up as stuck may never end): false when it still
    // runs after `limit`.
    bool WaitForWorkerFor(std::chrono::milliseconds limit) { return slot_.JoinFor(limit); }

    std::uint32_t GetLastRetVal() const { return lastResult_.load(); }

    // Error state of the firmware operations (flag, code, text); cleared whenever a worker
    // starts.
    void SetError(std::uint32_t code, std::string text);
    bool IsError() const;
    std::uint32_t GetLastError() const;
    std::string GetLastErrorText() const;
    // Copies the error text (at most 1023 characters, and never more than the buffer holds
    // with its terminating zero) and returns the error code.
    std::uint32_t CopyLastError(char* buffer, std::uint32_t capacity) const;

    // The result stored when an operation ends with an exception instead of a result: the
    // worker still ends and reports, as if the link had been lost.
    static constexpr std::uint32_t kFailedOperationResult = 0x80000000;

private:
    void StartThread();
    void FinishThread(std::uint32_t result);

    std::recursive_mutex& unitLock_;
    std::atomic<std::int32_t> device_;
    mutable std::mutex stateMutex_;  // record, context and error state
    RobotCallbackRecord record_;
    std::uintptr_t context_ = 0;
    bool error_ = false;
    std::uint32_t errorCode_ = 0;
    std::string errorText_;
    std::atomic<std::uint32_t> lastResult_{0};
    WorkerSlot slot_;  // last: joined before the state above goes away
};

}  // namespace rondelinectrl
