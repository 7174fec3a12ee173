#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process/ChildProcess.h"

namespace brisquel::process {

// A program started to run on by itself (a browser, a window of another program): in a
// session of its own, standard input from /dev/null, standard output and error shared with
// the caller, the caller's signal masks not passed on. Nothing of its output is read.
//
// The caller either waits for it (WaitDetached, polling so that its own loop keeps running)
// or lets it go (ReleaseDetached), so that no child is ever left unreaped.
class DetachedProcess {
public:
    // Starts the program (posix_spawn, no shell, no search: the program is an absolute path).
    // Nothing, with the reason in *failure, when it cannot run.
    static std::optional<DetachedProcess> Start(const StartInfo& info, Result* failure = nullptr);

    DetachedProcess(DetachedProcess&& other) noexcept;
    DetachedProcess& operator=(DetachedProcess&&) = delete;
    // Lets a child that was neither waited for nor released go (ReleaseDetached).
    ~DetachedProcess();

    pid_t Pid() const { return pid_; }
    // Whether it has ended; then `result` gets how (the child is reaped). Never blocks.
    bool Poll(Result* result = nullptr);
    // Lets it run on: a thread of its own reaps it when it ends.
    void Release();

private:
    explicit DetachedProcess(pid_t pid) : pid_(pid) {}
    pid_t pid_ = 0;
};

// The first executable regular file named `name` in the folders of $PATH (or of `path` when
// given); nothing when there is none or `name` holds a '/'.
std::optional<std::filesystem::path> FindProgram(std::string_view name,
                                                 std::optional<std::string_view> path = std::nullopt);

}  // namespace brisquel::process
