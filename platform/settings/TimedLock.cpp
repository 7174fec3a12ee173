#include "platform/settings/TimedLock.h"

#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <thread>

#include "platform/settings/UniqueFd.h"

namespace brisquel::settings {
namespace {

using Clock = std::chrono::steady_clock;

// The pause after a wake-up, and the longest one between tries.
constexpr std::chrono::microseconds kFirstPause{250};
constexpr std::chrono::microseconds kLongestPause{20000};

// An inotify descriptor that becomes readable when the file open as `fd` is closed by anyone.
// Invalid when the system gives no watch (no inotify instance left, no /proc): the tries then
// only back off.
UniqueFd WatchCloses(int fd) {
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watch.valid()) return {};
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (::inotify_add_watch(watch.get(), path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) return {};
    return watch;
}

void Drain(int watch) {
    alignas(inotify_event) char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
}

// Waits up to `pause` for a close of the watched file; true when one was seen.
bool WaitForClose(const UniqueFd& watch, std::chrono::microseconds pause) {
    if (!watch.valid()) {
        std::this_thread::sleep_for(pause);
        return false;
    }
    pollfd ready{.fd = watch.get(), .events = POLLIN, .revents = 0};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause);
    const timespec timeout{.tv_sec = static_cast<time_t>(seconds.count()),
                           .tv_nsec = static_cast<long>((pause - seconds).count() * 1000)};
    if (::ppoll(&ready, 1, &timeout, nullptr) <= 0) return false;  // timed out, or a signal
    Drain(watch.get());
    return true;
}

struct Outcome {
    TimedLockResult result;
    int err = 0;
};

Outcome Wait(int fd, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    UniqueFd watch;
    bool watching = false;
    auto pause = kFirstPause;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {TimedLockResult::Locked};
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return {TimedLockResult::Failed, errno};
        const auto now = Clock::now();
        if (now >= deadline) return {TimedLockResult::TimedOut};
        if (!watching) {
            // Held: watch for its holder's close, then try once more at once, so that a close
            // between the first try and the watch is not missed.
            watch = WatchCloses(fd);
            watching = true;
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - now);
        if (WaitForClose(watch, std::min(pause, left))) {
            // The holder's close is seen a moment before the kernel lets its lock go: the
            // next tries come soon.
            pause = kFirstPause;
        } else {
            pause = std::min(pause * 2, kLongestPause);
        }
    }
}

}  // namespace

TimedLockResult LockWithin(int fd, std::chrono::milliseconds bound) {
    const Outcome outcome = Wait(fd, bound);
    if (outcome.result == TimedLockResult::Failed) errno = outcome.err;
    return outcome.result;
}

}  // namespace brisquel::settings
