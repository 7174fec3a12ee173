#include "jobmanager/process/Process.h"

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "common/TraceWriter.h"

namespace brisquel::jobmanager {
namespace {

// Runner ids count up from 1 for the program's life, so a report is never taken for another
// runner's, even long after that one ended.
std::uint64_t NextRunnerId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}

}  // namespace

Process::Process(std::filesystem::path application, std::vector<std::string> arguments,
                 std::filesystem::path folder, std::shared_ptr<ProcessNotify> notify, TraceWriter* trace)
    : id_(NextRunnerId()),
      start_{std::move(application), std::move(arguments), std::move(folder)},
      notify_(std::move(notify)),
      trace_(trace),
      child_(std::make_unique<process::ChildProcess>()) {}

Process::~Process() = default;

void Process::SeparateErrors(process::LineSplitter::LineHandler onErrorLine) {
    onErrorLine_ = std::move(onErrorLine);
}

void Process::Trace(const char* text) const {
    if (trace_) trace_->Write(text);
}

bool Process::run(std::unique_ptr<Process> runner) {
    if (!runner || !runner->notify_) return false;
    runner->Trace("Process::run");
    if (runner->onErrorLine_) runner->child_->SeparateErrors(runner->onErrorLine_);
    process::Result failure;
    if (!runner->child_->Start(runner->start_, &failure)) {
        runner->notify_->OnFinished(failure.errorNumber != 0 ? failure.errorNumber : ENOENT, -1, runner->id_);
        return false;
    }
    runner->notify_->OnHandle(runner->child_->Pid(), runner->id_);
    // Kept apart: when the thread cannot be made, the runner goes with the lambda (killing
    // its child, which would have no reader), and the end must still be reported.
    std::shared_ptr<ProcessNotify> notify = runner->notify_;
    const std::uint64_t id = runner->id_;
    try {
        // The thread owns the runner from here on; it ends when the child's output has.
        std::thread([owned = std::move(runner)] { owned->listener(); }).detach();
    } catch (const std::system_error& error) {
        notify->OnFinished(error.code().value(), -1, id);
        return false;
    }
    return true;
}

void Process::listener() {
    Trace("Process::listener");
    const process::Result result =
        child_->Wait([this](std::string_view line) { notify_->OnLine(line, id_); });
    const int exitCode = result.outcome == process::Outcome::Exited ? result.exitCode : -1;
    const int error = result.outcome == process::Outcome::StartFailed ? result.errorNumber : 0;
    notify_->OnFinished(error, exitCode, id_);
}

}  // namespace brisquel::jobmanager
