/*
 * Runs one robot operation at a time on a worker thread and passes its start, progress and end to
 * the caller's callback record. The unit's recursive lock orders starts against worker ends, while
 * stateMutex_ covers only short reads and writes of the record, context and error state. Where
 * both are held, the unit's lock is taken first. stateMutex_ is released before a callback is
 * called.
 */
#include "devicectl/exports/RobotWorkerFrame.h"

#include <algorithm>
#include <utility>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/ExportBoundary.h"

namespace rondelinectrl {

namespace {
// The error text crosses the boundary as at most 1023 characters and a zero.
constexpr std::uint32_t kErrorTextCapacity = 1024;
}  // namespace

// The lock is kept by reference, so the owner's mutex has to outlive this frame and its worker.
RobotWorkerFrame::RobotWorkerFrame(std::recursive_mutex& unitLock, std::int32_t device)
    : unitLock_(unitLock), device_(device) {}

// Record and context change together under the lock, so a concurrent Report cannot pair a new
// record with an old context.
void RobotWorkerFrame::Install(const RobotCallbackRecord& record, std::uintptr_t context) {
    std::lock_guard guard(stateMutex_);
    record_ = record;
    context_ = context;
}

std::uint32_t RobotWorkerFrame::Report(std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                                       std::uint32_t answerWhenEmpty) const {
    RobotCallbackRecord record;
    std::uintptr_t context;
    {
        // Copies are taken so that the call below runs without stateMutex_. That mutex is not
        // recursive, and a callback that reads the last error or installs a record would otherwise
        // deadlock on its own thread.
        std::lock_guard guard(stateMutex_);
        record = record_;
        context = context_;
    }
    return record.Call(device_.load(), kind, code, value, context, answerWhenEmpty);
}

WorkerStart RobotWorkerFrame::Start(const RobotCallbackRecord& record, std::uintptr_t context,
                                    Operation operation) {
    std::lock_guard unit(unitLock_);
    // Asks the record passed in, not the installed one, so a refusal leaves the earlier caller's
    // record in place.
    if (record.Call(device_.load(), RobotEventKind::WorkerStarting, 0, 0, context) == CallbackAnswer::No) {
        return WorkerStart::Refused;
    }
    Install(record, context);
    // Tested after the callback, which may itself have started a worker through the recursive
    // lock. In this case the operation is dropped, but the new record is already installed, so the
    // running worker's remaining reports go to it.
    if (slot_.IsRunning()) return WorkerStart::AlreadyRunning;
    // Cleared here rather than on the new thread, so that a caller that reads the last error
    // right after the start never sees the previous worker's error.
    StartThread();
    slot_.LaunchOperation(unitLock_, std::move(operation), kFailedOperationResult,
                          [this](std::uint32_t result) { FinishThread(result); });
    return WorkerStart::Started;
}

// Only clears the error state; the thread itself is launched by the caller. lastResult_ is left
// alone, so GetLastRetVal gives the previous worker's result until the new one ends.
void RobotWorkerFrame::StartThread() {
    std::lock_guard guard(stateMutex_);
    error_ = false;
    errorCode_ = 0;
    errorText_.clear();
}

void RobotWorkerFrame::FinishThread(std::uint32_t result) {
    // Stored before the report, so a callback that asks for the last result gets this worker's.
    lastResult_.store(result);
    try {
        Report(RobotEventKind::WorkerFinished, 0, 0);
    } catch (...) {
        // A throwing callback must not take the worker's thread down with it.
    }
}

// The flag is separate from the code, so IsError is true even for an error with code 0.
void RobotWorkerFrame::SetError(std::uint32_t code, std::string text) {
    std::lock_guard guard(stateMutex_);
    error_ = true;
    errorCode_ = code;
    errorText_ = std::move(text);
}

bool RobotWorkerFrame::IsError() const {
    std::lock_guard guard(stateMutex_);
    return error_;
}

std::uint32_t RobotWorkerFrame::GetLastError() const {
    std::lock_guard guard(stateMutex_);
    return errorCode_;
}

std::string RobotWorkerFrame::GetLastErrorText() const {
    std::lock_guard guard(stateMutex_);
    return errorText_;
}

// Text and code are read under one lock and so belong to the same error, which separate calls to
// GetLastError and GetLastErrorText cannot promise. A capacity of 4096 is cut to 1024, and one of
// 100 stays 100.
std::uint32_t RobotWorkerFrame::CopyLastError(char* buffer, std::uint32_t capacity) const {
    std::lock_guard guard(stateMutex_);
    CopyText(errorText_, buffer, std::min(capacity, kErrorTextCapacity));
    return errorCode_;
}

}  // namespace rondelinectrl
