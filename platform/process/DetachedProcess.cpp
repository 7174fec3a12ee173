/*
 * Starts programs that live on without their starter, and finds programs by name in a list of
 * folders. Start spawns the child in a new session and returns an object holding its process id;
 * Poll asks without blocking whether it has ended. Whoever holds the id owes the kernel one
 * waitpid, so a process id of zero marks an object with nothing left to reap. Release, also run by
 * the destructor, passes that duty to a background thread.
 */
#include "platform/process/DetachedProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/process/SpawnParts.h"

extern char** environ;

namespace brisquel::process {
namespace {

Result Failure(int errorNumber, std::string message) {
    Result result;
    result.outcome = Outcome::StartFailed;
    result.errorNumber = errorNumber;
    result.error = std::move(message);
    return result;
}

// Turns a waitpid status into a Result; exitCode keeps its default when a signal ended the child.
Result Ended(int status) {
    Result result;
    if (WIFEXITED(status)) {
        result.outcome = Outcome::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.outcome = Outcome::Signalled;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return result;
}

}  // namespace

std::optional<DetachedProcess> DetachedProcess::Start(const StartInfo& info, Result* failure) {
    auto fail = [&](int errorNumber, std::string message) -> std::optional<DetachedProcess> {
        if (failure != nullptr) *failure = Failure(errorNumber, std::move(message));
        return std::nullopt;
    };
    if (const auto refused = detail::CheckStartInfo(info)) return fail(EINVAL, *refused);

    detail::SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!info.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, info.workingFolder.c_str());
    // A session of its own: the caller's terminal and its signals to the group do not reach
    // it, and it outlives the caller.
    detail::ResetChildSignals(setup.attributes, POSIX_SPAWN_SETSID);

    detail::SpawnArgv argv(info);
    pid_t pid = 0;
    const int rc =
        ::posix_spawn(&pid, argv.Program(), &setup.actions, &setup.attributes, argv.Data(), environ);
    // Nothing was started in this case, so no object is made and there is no process to reap.
    if (rc != 0) return fail(rc, "Cannot start " + info.program.string() + ": " + std::strerror(rc));
    return DetachedProcess(pid);
}

DetachedProcess::DetachedProcess(DetachedProcess&& other) noexcept : pid_(other.pid_) {
    // The source gives up the process id, or its destructor would start a second waiter for the
    // same child.
    other.pid_ = 0;
}

DetachedProcess::~DetachedProcess() {
    Release();
}

// True means there is nothing left to watch, so it is also the answer after Release or an earlier
// true; *result is then left untouched.
bool DetachedProcess::Poll(Result* result) {
    if (pid_ <= 0) return true;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    pid_ = 0;
    // A negative `got` means waitpid itself failed, so there is no status to decode and errno is
    // reported instead.
    if (result != nullptr)
        *result = got > 0 ? Ended(status) : Failure(errno, "The child was reaped elsewhere");
    return true;
}

void DetachedProcess::Release() {
    if (pid_ <= 0) return;
    // The thread takes a copy of the process id because this object may be gone before the child
    // ends. Its waitpid keeps the ended child from staying a zombie as long as the caller runs.
    std::thread([pid = pid_] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    pid_ = 0;
}

std::optional<std::filesystem::path> FindProgram(std::string_view name,
                                                 std::optional<std::string_view> path) {
    // A name with a slash is a path already, and joining it could lead out of the listed folders.
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    std::string folders;
    if (path) {
        folders = *path;
    } else if (const char* value = std::getenv("PATH")) {
        folders = value;
    }
    std::size_t start = 0;
    // For "/a:/bin" the first round takes "/a" and sets start to 3; the second finds no colon,
    // takes "/bin" up to the size 7 and sets start to 8, which ends the loop.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        // An empty entry is the current folder: never searched for a program to run.
        if (folder.empty() || folder.front() != '/') continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        struct stat info {};
        // The regular-file test is needed because a folder can pass the X_OK check too.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

}  // namespace brisquel::process
