#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "jobmanager/process/ProcessNotify.h"
#include "platform/process/ChildProcess.h"

namespace brisquel {
class TraceWriter;
}

namespace brisquel::jobmanager {

// Starts one child program and follows its output line by line on a thread of its own:
// the label designer started for a job's label, an auto-insert job's external command.
//
// The child gets an argument vector (never a shell) and its output on one pipe (standard
// error too, unless SeparateErrors is asked for). Once run() is called the runner needs
// nothing from its creator: it owns itself until the child's output has ended and
// OnFinished was reported, then it goes. The notify target is shared with the runner, so
// it lives as long as a report may still come.
class Process {
public:
    // application: absolute path of the program; arguments: argv[1..]; folder: the child's
    // working folder (empty: the caller's). trace may be null; it must outlive the runner.
    Process(std::filesystem::path application, std::vector<std::string> arguments,
            std::filesystem::path folder, std::shared_ptr<ProcessNotify> notify,
            TraceWriter* trace = nullptr);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The id every report of this runner carries: unique in the program, never 0.
    std::uint64_t Id() const { return id_; }

    // Called before run: standard error is read apart and given to onErrorLine (to be
    // logged) on the listener thread; the lines reported are standard output alone.
    void SeparateErrors(process::LineSplitter::LineHandler onErrorLine);

    // Starts the child and its listener thread and hands the runner over to that thread.
    // True when the child runs (OnHandle has been reported). False when it could not start:
    // OnFinished(errno, -1) has been reported on this thread, no OnHandle, and the runner is
    // gone. Either way the caller keeps no access to the runner.
    static bool run(std::unique_ptr<Process> runner);

private:
    void listener();
    void Trace(const char* text) const;

    std::uint64_t id_;
    process::StartInfo start_;
    std::shared_ptr<ProcessNotify> notify_;
    TraceWriter* trace_;
    process::LineSplitter::LineHandler onErrorLine_;
    std::unique_ptr<process::ChildProcess> child_;
};

}  // namespace brisquel::jobmanager
