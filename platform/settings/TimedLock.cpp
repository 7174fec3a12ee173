#include "platform/settings/TimedLock.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#include "platform/settings/UniqueFd.h"

namespace brisquel::settings {
namespace {

using Clock = std::chrono::steady_clock;

// Once the deadline has passed, the timer fires again this often, so a signal that came just
// before the thread entered the blocking call is followed by another.
constexpr std::chrono::milliseconds kRepeat{2};
// A waiter whose lock keeps changing hands still gives up after this many bounds: a close by
// a waiter that gave up looks like a hand-over too, and a holder stuck while others keep
// giving up and trying again must not hold everyone forever.
constexpr int kMostBounds = 10;
// Between tries when no signal can end a blocking wait.
constexpr std::chrono::milliseconds kTryPause{1};

timespec Timespec(std::chrono::nanoseconds span) {
    return {.tv_sec = static_cast<time_t>(span.count() / 1'000'000'000),
            .tv_nsec = static_cast<long>(span.count() % 1'000'000'000)};
}

// Does nothing: the signal only makes the blocked flock return with EINTR.
void Wake(int) {}

bool Ours(int signalNumber) {
    struct sigaction current {};
    return signalNumber != 0 && ::sigaction(signalNumber, nullptr, &current) == 0 &&
           (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == &Wake;
}

// The real-time signal that ends waits, claimed at the first call; 0 when none was free.
int WakeSignal() {
    static const int claimed = [] {
        for (int candidate = SIGRTMAX; candidate >= SIGRTMIN; --candidate) {
            struct sigaction current {};
            if (::sigaction(candidate, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
                current.sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_handler = &Wake;
            sigemptyset(&action.sa_mask);
            action.sa_flags = 0;  // no SA_RESTART: the interrupted call returns EINTR
            if (::sigaction(candidate, &action, nullptr) == 0) return candidate;
        }
        return 0;
    }();
    return claimed;
}

// Sees the closes of the lock file open as `fd`: a holder lets go by closing it. No watch
// when the system gives none (no inotify instance left, no /proc): then nothing is seen.
class HandOvers {
public:
    explicit HandOvers(int fd) : watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        if (watch_.valid() &&
            ::inotify_add_watch(watch_.get(), path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
            watch_ = UniqueFd();
    }

    // Whether the file was closed since the last call.
    bool Seen() const {
        if (!watch_.valid()) return false;
        bool seen = false;
        alignas(inotify_event) char events[4096];
        while (::read(watch_.get(), events, sizeof events) > 0) seen = true;
        return seen;
    }

private:
    UniqueFd watch_;
};

// A timer that sends `signalNumber` to the calling thread at a deadline and every kRepeat
// after it, while the signal is let through to the thread. Both end with the object.
class DeadlineTimer {
public:
    explicit DeadlineTimer(int signalNumber) {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signalNumber);
        if (::pthread_sigmask(SIG_UNBLOCK, &only, &mask_) != 0) return;
        masked_ = true;
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = signalNumber;
        event._sigev_un._tid = ::gettid();
        created_ = ::timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
    }
    ~DeadlineTimer() {
        const int saved = errno;
        // Deleted while the signal is still let through: one sent before is taken on the way
        // back from the call, so none is left pending.
        if (created_) ::timer_delete(timer_);
        if (masked_) ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
        errno = saved;
    }
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    // Fires at `deadline` (at once when it has passed); false when the timer cannot be set.
    bool Set(Clock::time_point deadline) {
        const auto left = std::max(std::chrono::ceil<std::chrono::nanoseconds>(deadline - Clock::now()),
                                   std::chrono::nanoseconds(1));
        const itimerspec when{.it_interval = Timespec(kRepeat), .it_value = Timespec(left)};
        return created_ && ::timer_settime(timer_, 0, &when, nullptr) == 0;
    }

private:
    sigset_t mask_{};
    timer_t timer_{};
    bool masked_ = false;
    bool created_ = false;
};

struct Outcome {
    TimedLockResult result;
    int err = 0;
};

// One try without blocking: Locked, TimedOut (held by another) or Failed.
Outcome Try(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return {TimedLockResult::TimedOut};
        if (errno != EINTR) return {TimedLockResult::Failed, errno};
    }
    return {TimedLockResult::Locked};
}

// Tries until the deadline, for when nothing can end a blocking wait.
Outcome TryUntil(int fd, Clock::time_point deadline) {
    Outcome outcome = Try(fd);
    while (outcome.result == TimedLockResult::TimedOut && Clock::now() < deadline) {
        std::this_thread::sleep_for(kTryPause);
        outcome = Try(fd);
    }
    return outcome;
}

Outcome Wait(int fd, std::chrono::milliseconds bound) {
    const auto start = Clock::now();
    const Outcome first = Try(fd);
    if (first.result != TimedLockResult::TimedOut || bound <= std::chrono::milliseconds(0)) return first;
    const int signalNumber = WakeSignal();
    if (!Ours(signalNumber)) return TryUntil(fd, start + bound);
    const HandOvers handOvers(fd);
    DeadlineTimer timer(signalNumber);
    auto deadline = start + bound;
    if (!timer.Set(deadline)) return TryUntil(fd, deadline);
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) return {TimedLockResult::Locked};
        if (errno != EINTR) return {TimedLockResult::Failed, errno};
        const auto now = Clock::now();
        if (now < deadline) continue;
        // The lock changed hands during the bound: this writer's turn is coming; it waits
        // another bound, queued anew.
        if (!handOvers.Seen() || now - start >= bound * kMostBounds) return {TimedLockResult::TimedOut};
        deadline = now + bound;
        if (!timer.Set(deadline)) return {TimedLockResult::TimedOut};
    }
}

}  // namespace

TimedLockResult LockWithin(int fd, std::chrono::milliseconds bound) {
    const Outcome outcome = Wait(fd, bound);
    if (outcome.result == TimedLockResult::Failed) errno = outcome.err;
    return outcome.result;
}

}  // namespace brisquel::settings
