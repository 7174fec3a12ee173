#include "platform/settings/TimedLock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace brisquel::settings {
namespace {

// Between tries of the flock held by a writer of an earlier version: it holds it only while
// it replaces one small file.
constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{10};

}  // namespace

LockWait::LockWait(std::chrono::milliseconds bound)
    : bound_(std::max(bound, std::chrono::milliseconds(0))),
      lastChange_(Clock::now()),
      end_(lastChange_ + bound_ * kMostBounds) {}

TimedLockResult LockWait::Lock(MutexFile& mutex, int lockFd) {
    const MutexFileState& state = mutex.state();
    std::uint64_t seen = state.takes.load(std::memory_order_acquire);
    for (;;) {
        const int err = mutex.Lock(std::min(lastChange_ + bound_, end_));
        if (err == 0) break;
        if (err != ETIMEDOUT) {
            errno = err;
            return TimedLockResult::Failed;
        }
        const auto now = Clock::now();
        const std::uint64_t takes = state.takes.load(std::memory_order_acquire);
        if (takes == seen || now >= end_) return TimedLockResult::TimedOut;
        // Another writer took it meanwhile: the bound counts from that take.
        seen = takes;
        const Clock::time_point taken{
            std::chrono::nanoseconds(state.takenAt.load(std::memory_order_relaxed))};
        lastChange_ = std::clamp(taken, lastChange_, now);
        if (lastChange_ + bound_ <= now) return TimedLockResult::TimedOut;
    }
    lastChange_ = Clock::now();
    const TimedLockResult result = LockFile(lockFd);
    if (result != TimedLockResult::Locked) {
        const int saved = errno;
        mutex.Unlock();
        errno = saved;
    }
    return result;
}

// The flock, for the holder of the mutex: the writers of this version wait in the mutex's
// queue, so only a writer of an earlier version (or a program that takes the flock alone) can
// hold it now. Tried again and again until the bound.
TimedLockResult LockWait::LockFile(int lockFd) {
    const auto deadline = std::min(lastChange_ + bound_, end_);
    auto pause = kFirstPause;
    for (;;) {
        if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) return TimedLockResult::Locked;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return TimedLockResult::Failed;
        const auto now = Clock::now();
        if (now >= deadline) return TimedLockResult::TimedOut;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
}

}  // namespace brisquel::settings
