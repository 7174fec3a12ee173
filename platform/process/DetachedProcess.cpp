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
    if (!info.program.is_absolute())
        return fail(EINVAL, "Program path is not absolute: " + info.program.string());
    auto holdsNul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    if (holdsNul(info.program.string()) || holdsNul(info.workingFolder.string()) ||
        std::any_of(info.arguments.begin(), info.arguments.end(), holdsNul))
        return fail(EINVAL, "A NUL byte cannot be passed to " + info.program.string());

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!info.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, info.workingFolder.c_str());
    // A session of its own: the caller's terminal and its signals to the group do not reach
    // it, and it outlives the caller.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, sig);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::vector<std::string> strings;
    strings.reserve(info.arguments.size() + 1);
    strings.push_back(info.program.string());
    strings.insert(strings.end(), info.arguments.begin(), info.arguments.end());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, strings.front().c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return fail(rc, "Cannot start " + info.program.string() + ": " + std::strerror(rc));
    return DetachedProcess(pid);
}

DetachedProcess::DetachedProcess(DetachedProcess&& other) noexcept : pid_(other.pid_) {
    other.pid_ = 0;
}

DetachedProcess::~DetachedProcess() {
    Release();
}

bool DetachedProcess::Poll(Result* result) {
    if (pid_ <= 0) return true;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    pid_ = 0;
    if (result != nullptr)
        *result = got > 0 ? Ended(status) : Failure(errno, "The child was reaped elsewhere");
    return true;
}

void DetachedProcess::Release() {
    if (pid_ <= 0) return;
    std::thread([pid = pid_] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    pid_ = 0;
}

std::optional<std::filesystem::path> FindProgram(std::string_view name,
                                                 std::optional<std::string_view> path) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    std::string folders;
    if (path) {
        folders = *path;
    } else if (const char* value = std::getenv("PATH")) {
        folders = value;
    }
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        // An empty entry is the current folder: never searched for a program to run.
        if (folder.empty() || folder.front() != '/') continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

}  // namespace brisquel::process
