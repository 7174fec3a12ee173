#include "platform/settings/TimedLock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "platform/settings/LockQueue.h"

namespace brisquel::settings {
namespace {

// Between tries: a holder keeps the lock only while it replaces one small file.
constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{5};

}  // namespace

LockWait::LockWait(std::chrono::milliseconds bound)
    : bound_(std::max(bound, std::chrono::milliseconds(0))),
      lastChange_(Clock::now()),
      end_(lastChange_ + bound_ * kMostBounds) {}

TimedLockResult LockWait::Lock(int lockFd) {
    LockQueue queue(lockFd);
    const bool queued = queue.Join();
    const auto stalled = bound_ / 4;
    std::int64_t mark = queue.HolderMark();
    off_t ahead = queue.Ahead();
    auto aheadSince = Clock::now();
    auto pause = kFirstPause;
    for (;;) {
        auto now = Clock::now();
        if (const std::int64_t seen = queue.HolderMark(); seen != mark) {
            // Another writer took the lock: the bound counts from now.
            mark = seen;
            lastChange_ = now;
        }
        if (const off_t seen = queue.Ahead(); seen != ahead) {
            ahead = seen;
            aheadSince = now;
        }
        if (!queued || ahead < 0 || now - aheadSince >= stalled) {
            if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
                // Taken past writers ahead that did not move: unless they moved meanwhile
                // (the first of them is about to take it), it is this writer's.
                if (ahead < 0 || queue.Ahead() == ahead) {
                    queue.MarkHolder();
                    return TimedLockResult::Locked;
                }
                ::flock(lockFd, LOCK_UN);
            } else if (errno == EINTR) {
                continue;
            } else if (errno != EWOULDBLOCK) {
                return TimedLockResult::Failed;
            }
        }
        now = Clock::now();
        const auto deadline = std::min(lastChange_ + bound_, end_);
        if (now >= deadline) return TimedLockResult::TimedOut;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
}

}  // namespace brisquel::settings
