#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

namespace brisquel::jobmanager {

// Where a runner (Process) reports its child: the window of the one who started it. Every
// report carries the runner's id (Process::Id), so one listener can follow several children
// and tell them apart.
//
// All three are called on the runner's own listener thread, except OnFinished for a child
// that could not be started, which comes on the thread that called Process::run. For one
// runner: OnHandle at most once and first, then the lines in order, then OnFinished exactly
// once. OnLine must return only after the line was handled (a window delivers it
// blocking-queued), so the lines keep their order and a slow window slows the reader, not
// the other way round; OnHandle and OnFinished may be posted.
class ProcessNotify {
public:
    virtual ~ProcessNotify() = default;

    // The child runs with this process id.
    virtual void OnHandle(pid_t pid, std::uint64_t runner) = 0;
    // One line of the child's output, without its line end (it may be empty).
    virtual void OnLine(std::string_view line, std::uint64_t runner) = 0;
    // The end: error 0 when the output ended normally, else the errno that ended it (a child
    // that could not be started: the reason of the failure); exitCode the child's exit status,
    // or -1 when it did not start or did not exit by itself.
    virtual void OnFinished(int error, int exitCode, std::uint64_t runner) = 0;
};

}  // namespace brisquel::jobmanager
