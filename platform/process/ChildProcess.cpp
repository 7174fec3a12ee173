/*
 * Runs one child program, cuts its output into lines and reports how it ended. Start spawns it
 * with pipes for its output; Wait then loops on the calling thread over reaping, limits and poll,
 * and at the end closes the pipes and clears the process id. Cancel only sets a flag and writes to
 * an eventfd that this loop watches, so the signals are sent from Wait's thread. Run and
 * RunSeparatingErrors wrap the sequence around a local object.
 */
#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/process/SpawnParts.h"

extern char** environ;

namespace brisquel::process {
namespace {

// Longest single sleep of the wait loop: bounds how late a time limit, a cancel seen only
// through the flag, or an exit (where pidfd is missing) is noticed.
constexpr int kPollSliceMs = 100;

Result StartFailure(int errorNumber, std::string message) {
    Result r;
    r.outcome = Outcome::StartFailed;
    r.errorNumber = errorNumber;
    r.error = std::move(message);
    return r;
}

}  // namespace

const char* ToString(Outcome outcome) {
    switch (outcome) {
        case Outcome::Exited:
            return "Exited";
        case Outcome::Signalled:
            return "Signalled";
        case Outcome::TimedOut:
            return "TimedOut";
        case Outcome::Cancelled:
            return "Cancelled";
        case Outcome::StartFailed:
            return "StartFailed";
    }
    return "?";
}

// The eventfd exists from construction on, so a Cancel that comes before Start is kept for Wait.
// If it cannot be made, wakeFd_ stays negative, poll leaves it out and the loop sees the flag on
// its next slice.
ChildProcess::ChildProcess(Clock& clock) : clock_(clock) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    // A pid_ above zero means the child has not been reaped here, so its number cannot have passed
    // to another process and the kill hits the right group.
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    CloseAll();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

// Setting the fields to -1 makes a second call harmless: Wait calls this, and later the destructor
// does. wakeFd_ is left out because Cancel may still write to it after Wait has returned.
void ChildProcess::CloseAll() {
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
    if (pidFd_ >= 0) ::close(pidFd_);
    outFd_ = errFd_ = pidFd_ = -1;
}

bool ChildProcess::Start(const StartInfo& info, Result* failure) {
    auto fail = [&](int errorNumber, std::string message) {
        if (failure != nullptr) *failure = StartFailure(errorNumber, std::move(message));
        return false;
    };
    // started_ is set only after a successful spawn, so a failed attempt may be repeated on the
    // same object, while a second start after a success is refused even when Wait has finished.
    if (started_) return fail(EBUSY, "This child process was started already");
    if (const auto refused = detail::CheckStartInfo(info)) return fail(EINVAL, *refused);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        // errno is saved first, since building the message may change it.
        const int e = errno;
        return fail(e, std::string("Cannot create the output pipe: ") + std::strerror(e));
    }
    int errFds[2] = {-1, -1};
    if (onErrorLine_ && ::pipe2(errFds, O_CLOEXEC) != 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return fail(e, std::string("Cannot create the error pipe: ") + std::strerror(e));
    }

    detail::SpawnSetup setup;
    // Both pipe ends are close-on-exec; dup2 gives the child its own inheritable copies.
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, errFds[1] >= 0 ? errFds[1] : fds[1], STDERR_FILENO);
    if (!info.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, info.workingFolder.c_str());

    // A group of its own so that a kill also reaches what the child started.
    detail::ResetChildSignals(setup.attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&setup.attributes, 0);

    detail::SpawnArgv argv(info);
    pid_t pid = 0;
    const int rc =
        ::posix_spawn(&pid, argv.Program(), &setup.actions, &setup.attributes, argv.Data(), environ);
    ::close(fds[1]);
    // The parent must give up its write ends: while one is open, a read of the pipe never reports
    // the end of the output.
    if (errFds[1] >= 0) ::close(errFds[1]);
    // posix_spawn returns the error number instead of setting errno, so rc goes into both the
    // result and the message.
    if (rc != 0) {
        ::close(fds[0]);
        if (errFds[0] >= 0) ::close(errFds[0]);
        std::string message = "Cannot start " + info.program.string();
        if (!info.workingFolder.empty()) message += " in " + info.workingFolder.string();
        return fail(rc, message + ": " + std::strerror(rc));
    }
    started_ = true;
    pid_ = pid;
    outFd_ = fds[0];
    ::fcntl(outFd_, F_SETFL, ::fcntl(outFd_, F_GETFL) | O_NONBLOCK);
    errFd_ = errFds[0];
    // Non-blocking, so that readPipe can read until the pipe is empty and get EAGAIN rather than
    // hang there with the child still running.
    if (errFd_ >= 0) ::fcntl(errFd_, F_SETFL, ::fcntl(errFd_, F_GETFL) | O_NONBLOCK);
    // Where pidfd is missing the loop notices the exit on its next slice instead.
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd_ >= 0) ::fcntl(pidFd_, F_SETFD, FD_CLOEXEC);
    return true;
}

void ChildProcess::Cancel() {
    // The flag is set before the wake-up is written, so a loop woken by the eventfd finds it set.
    // It is never cleared.
    cancelled_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

// Each round first tries to reap the child, then applies cancel and time limit, then sleeps in
// poll until output, exit, wake-up or the end of the slice. Only reaping leaves the loop: a forced
// end sends signals and goes on reading, so the child is not stuck on a full pipe while it shuts
// down.
Result ChildProcess::Wait(const LineSplitter::LineHandler& onLine, const ChildProcess::Limits& limits) {
    if (pid_ <= 0) return StartFailure(ECHILD, "No child process was started");

    LineSplitter splitter(limits.maxLineBytes);
    LineSplitter errorSplitter(limits.maxLineBytes);
    std::array<char, 65536> buffer;
    // Reads what a pipe holds now; closes it once the writing side is closed everywhere.
    auto readPipe = [&](int& fd, LineSplitter& lines, const LineSplitter::LineHandler& handler) {
        while (fd >= 0) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n > 0) {
                lines.Feed(std::span<const char>(buffer.data(), static_cast<std::size_t>(n)), handler);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // Empty for now, but some process still holds the writing side, so the descriptor
            // stays open for the next round.
            if (n < 0 && errno == EAGAIN) return;
            ::close(fd);  // end of output, or a read error that ends it just the same
            fd = -1;
        }
    };
    auto readAvailable = [&]() {
        readPipe(outFd_, splitter, onLine);
        readPipe(errFd_, errorSplitter, onErrorLine_);
    };

    const std::uint64_t startMs = clock_.NowMs();
    std::optional<std::uint64_t> deadline;
    if (limits.timeLimit.count() > 0)
        deadline = startMs + static_cast<std::uint64_t>(limits.timeLimit.count());
    std::optional<Outcome> forced;
    std::uint64_t killAt = 0;
    bool killSent = false;
    int status = 0;

    for (;;) {
        const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
        if (reaped == pid_ || (reaped < 0 && errno == ECHILD)) {
            // Everything the child wrote is in the pipe now. What it left running may keep the
            // pipe open for ever, so take what is there and stop rather than wait for its end.
            readAvailable();
            break;
        }
        const std::uint64_t now = clock_.NowMs();
        // The first reason stands: a Cancel after the time limit struck still gives TimedOut, and
        // when both hold in the same round Cancelled wins. With a start at 10000, a limit of 5000
        // and a grace of 2000, a round at 15003 sends SIGTERM and sets killAt to 17003. A grace of
        // zero or less lets SIGKILL follow in the same round.
        if (!forced) {
            if (cancelled_)
                forced = Outcome::Cancelled;
            else if (deadline && now >= *deadline)
                forced = Outcome::TimedOut;
            if (forced) {
                ::kill(-pid_, SIGTERM);
                killAt =
                    now + static_cast<std::uint64_t>(std::max<std::int64_t>(limits.killGrace.count(), 0));
            }
        }
        if (forced && !killSent && now >= killAt) {
            ::kill(-pid_, SIGKILL);
            killSent = true;
        }

        std::uint64_t sliceMs = kPollSliceMs;
        // The sleep is cut to the next event: at 14960 with a deadline of 15000 it is 40 ms
        // instead of 100. A moment already past gives 0, which also keeps the unsigned subtraction
        // from wrapping.
        if (!forced && deadline)
            sliceMs = std::min<std::uint64_t>(sliceMs, *deadline > now ? *deadline - now : 0);
        if (forced && !killSent) sliceMs = std::min<std::uint64_t>(sliceMs, killAt > now ? killAt - now : 0);
        std::array<pollfd, 4> fds{};
        nfds_t count = 0;
        if (outFd_ >= 0) fds[count++] = {outFd_, POLLIN, 0};
        if (errFd_ >= 0) fds[count++] = {errFd_, POLLIN, 0};
        if (pidFd_ >= 0) fds[count++] = {pidFd_, POLLIN, 0};
        if (wakeFd_ >= 0) fds[count++] = {wakeFd_, POLLIN, 0};
        // A timeout or an interrupted poll has nothing to read, but the checks at the top of the
        // loop must run again.
        if (::poll(fds.data(), count, static_cast<int>(sliceMs)) <= 0) continue;
        // A ready pidFd_ has no branch here, because the waitpid of the next round deals with the
        // exit. A closed pipe shows up as POLLHUP, and readAvailable then closes it, so that it
        // does not wake every later poll.
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == outFd_ || fds[i].fd == errFd_) {
                readAvailable();
            } else if (fds[i].fd == wakeFd_) {
                // Reading sets the eventfd's counter back to zero; otherwise each later poll would
                // return at once.
                std::uint64_t value = 0;
                [[maybe_unused]] auto n = ::read(wakeFd_, &value, sizeof value);
            }
        }
    }
    splitter.Finish(onLine);
    if (onErrorLine_) errorSplitter.Finish(onErrorLine_);
    CloseAll();
    // The kernel may reuse the number from here on, so the destructor must not signal or wait for
    // it.
    pid_ = 0;

    Result result;
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    // A forced end outranks the status: a child that answers SIGTERM with a normal exit is still
    // TimedOut or Cancelled, and its exitCode stays -1. `signal` is filled in either way.
    if (forced) {
        result.outcome = *forced;
    } else if (WIFEXITED(status)) {
        result.outcome = Outcome::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.outcome = Outcome::Signalled;
    }
    return result;
}

Result Run(const StartInfo& info, const LineSplitter::LineHandler& onLine, const ChildProcess::Limits& limits,
           Clock& clock) {
    // As a local object the child is killed and reaped by its destructor if `onLine` throws.
    ChildProcess child(clock);
    Result failure;
    if (!child.Start(info, &failure)) return failure;
    return child.Wait(onLine, limits);
}

Result RunSeparatingErrors(const StartInfo& info, const LineSplitter::LineHandler& onLine,
                           LineSplitter::LineHandler onErrorLine, const ChildProcess::Limits& limits,
                           Clock& clock) {
    ChildProcess child(clock);
    // Must come before Start, which makes the second pipe only when a handler is set.
    child.SeparateErrors(std::move(onErrorLine));
    Result failure;
    if (!child.Start(info, &failure)) return failure;
    return child.Wait(onLine, limits);
}

}  // namespace brisquel::process
