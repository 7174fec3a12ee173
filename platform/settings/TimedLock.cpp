#include "platform/settings/TimedLock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <thread>

#include "platform/settings/LockQueue.h"

namespace brisquel::settings {
namespace {

// Between tries: a holder keeps the lock only while it replaces one small file.
constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{5};

}  // namespace

LockWait::LockWait(std::chrono::milliseconds bound, std::chrono::milliseconds most)
    : bound_(std::max(bound, std::chrono::milliseconds(0))),
      lastChange_(Clock::now()),
      end_(lastChange_ + std::max(most, std::chrono::milliseconds(0))) {}

TimedLockResult LockWait::Lock(int lockFd) {
    LockQueue queue(lockFd);
    const bool queued = queue.Join();
    const auto stalled = bound_ / 4;
    // How far the queue ahead has moved: the lowest place ahead, only ever rising (places are
    // taken behind this writer's; a lower one is not a writer's that joined before it).
    const auto level = [](off_t ahead) { return ahead < 0 ? std::numeric_limits<off_t>::max() : ahead; };
    off_t moved = level(queue.Ahead());
    auto movedAt = Clock::now();
    auto pause = kFirstPause;
    for (;;) {
        auto now = Clock::now();
        // A writer ahead took the lock: the bound counts from now.
        if (queue.TakenAhead()) lastChange_ = now;
        const off_t ahead = queue.Ahead();
        if (level(ahead) > moved) {
            moved = level(ahead);
            movedAt = now;
        }
        if (!queued || ahead < 0 || now - movedAt >= stalled) {
            if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
                // Taken past writers ahead that did not move for a while: unless they moved
                // meanwhile (the first of them is about to take it), it is this writer's.
                if (ahead < 0 || level(queue.Ahead()) <= moved) {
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
