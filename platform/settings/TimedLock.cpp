#include "platform/settings/TimedLock.h"

#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace brisquel::settings {
namespace {

using Clock = std::chrono::steady_clock;

// Once the bound has passed, the timer fires again this often, so a signal that came just
// before the thread entered the blocking call is followed by another.
constexpr std::chrono::milliseconds kRepeat{2};
// Between tries when no signal can end a blocking wait.
constexpr std::chrono::milliseconds kTryPause{1};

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

// A timer that sends `signalNumber` to the calling thread at `deadline` and every kRepeat
// after it, while the signal is let through to the thread. Both end with the object.
class DeadlineTimer {
public:
    DeadlineTimer(int signalNumber, Clock::time_point deadline) {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signalNumber);
        if (::pthread_sigmask(SIG_UNBLOCK, &only, &mask_) != 0) return;
        masked_ = true;
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = signalNumber;
        event._sigev_un._tid = ::gettid();
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
        created_ = true;
        const auto left = std::chrono::ceil<std::chrono::nanoseconds>(deadline - Clock::now());
        const auto first = std::max(left, std::chrono::nanoseconds(1));
        itimerspec when{};
        when.it_value = {.tv_sec = static_cast<time_t>(first.count() / 1'000'000'000),
                         .tv_nsec = static_cast<long>(first.count() % 1'000'000'000)};
        when.it_interval = {.tv_sec = 0, .tv_nsec = std::chrono::nanoseconds(kRepeat).count()};
        armed_ = ::timer_settime(timer_, 0, &when, nullptr) == 0;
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

    bool armed() const { return armed_; }

private:
    sigset_t mask_{};
    timer_t timer_{};
    bool masked_ = false;
    bool created_ = false;
    bool armed_ = false;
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
    const auto deadline = Clock::now() + bound;
    const Outcome first = Try(fd);
    if (first.result != TimedLockResult::TimedOut || bound <= std::chrono::milliseconds(0)) return first;
    const int signalNumber = WakeSignal();
    if (!Ours(signalNumber)) return TryUntil(fd, deadline);
    const DeadlineTimer timer(signalNumber, deadline);
    if (!timer.armed()) return TryUntil(fd, deadline);
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) return {TimedLockResult::Locked};
        if (errno != EINTR) return {TimedLockResult::Failed, errno};
        if (Clock::now() >= deadline) return {TimedLockResult::TimedOut};
    }
}

}  // namespace

TimedLockResult LockWithin(int fd, std::chrono::milliseconds bound) {
    const Outcome outcome = Wait(fd, bound);
    if (outcome.result == TimedLockResult::Failed) errno = outcome.err;
    return outcome.result;
}

}  // namespace brisquel::settings
