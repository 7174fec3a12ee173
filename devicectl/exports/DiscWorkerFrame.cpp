/*
 * Runs one disc operation at a time on a worker thread and passes its events to a caller's
 * callback. Start asks that callback, installs it and launches the operation; FinishThread reports
 * the result and keeps the answer. Reports may come from the worker while a caller installs
 * another record, so a separate mutex guards that pair.
 */
#include "devicectl/exports/DiscWorkerFrame.h"

#include <utility>

#include "devicectl/exports/CallbackProtocol.h"

namespace rondelinectrl {

DiscWorkerFrame::DiscWorkerFrame(std::recursive_mutex& unitLock, std::int32_t device, std::int32_t burner)
    : unitLock_(unitLock), device_(device), burner_(burner) {}

void DiscWorkerFrame::SetIndexes(std::int32_t device, std::int32_t burner) {
    device_.store(device);
    burner_.store(burner);
}

void DiscWorkerFrame::Install(const DiscCallbackRecord& record, std::uintptr_t context) {
    std::lock_guard guard(stateMutex_);
    record_ = record;
    context_ = context;
}

std::uint32_t DiscWorkerFrame::Report(std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                                      std::uint32_t answerWhenEmpty) const {
    return ReportAs(burner_.load(), kind, code, value, answerWhenEmpty);
}

std::uint32_t DiscWorkerFrame::ReportAs(std::int32_t burner, std::uint32_t kind, std::uint32_t code,
                                        std::uint32_t value, std::uint32_t answerWhenEmpty) const {
    DiscCallbackRecord record;
    std::uintptr_t context;
    {
        // Copied as a pair and called after the mutex is released, so a callback may itself call
        // Install or Report without deadlock.
        std::lock_guard guard(stateMutex_);
        record = record_;
        context = context_;
    }
    return record.Call(device_.load(), burner, kind, code, value, context, answerWhenEmpty);
}

WorkerStart DiscWorkerFrame::Start(const DiscCallbackRecord& record, std::uintptr_t context,
                                   Operation operation) {
    std::lock_guard unit(unitLock_);
    // Asks the passed record, not the installed one, so a refusal leaves the earlier record and
    // context in place.
    if (record.Call(device_.load(), burner_.load(), DiscEventKind::WorkerStarting, 0, 0, context) ==
        CallbackAnswer::No) {
        return WorkerStart::Refused;
    }
    // Precedes the running check: on AlreadyRunning, the current worker's later reports go to the
    // new record.
    Install(record, context);
    if (slot_.IsRunning()) return WorkerStart::AlreadyRunning;
    slot_.LaunchOperation(unitLock_, std::move(operation), kFailedOperationResult,
                          [this](std::uint32_t result) { FinishThread(result); });
    return WorkerStart::Started;
}

void DiscWorkerFrame::FinishThread(std::uint32_t result) {
    std::uint32_t stored = result;
    workerResult_.store(result);
    try {
        // For result 0x30000, a callback answering 1 leaves lastResult_ at 1 and workerResult_ at
        // 0x30000; without a function both hold 0x30000.
        stored = Report(DiscEventKind::WorkerFinished, result, 0, result);
    } catch (...) {
        // A throwing callback leaves the result itself.
    }
    lastResult_.store(stored);
}

}  // namespace rondelinectrl
