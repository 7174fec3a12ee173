#include "platform/settings/TimedLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace brisquel::settings {
namespace {

// Shared by the caller and the helper thread; whichever leaves last frees it.
struct Waiter {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    int err = 0;
};

}  // namespace

TimedLockResult LockWithin(int fd, std::chrono::milliseconds bound) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return TimedLockResult::Failed;
        // Held by someone else: wait for it on a helper thread. The lock belongs to the open
        // file, so the helper's duplicate takes it for the caller's descriptor too.
        const int helperFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (helperFd < 0) return TimedLockResult::Failed;
        auto waiter = std::make_shared<Waiter>();
        try {
            std::thread([waiter, helperFd] {
                int err = 0;
                while (::flock(helperFd, LOCK_EX) != 0) {
                    if (errno != EINTR) {
                        err = errno;
                        break;
                    }
                }
                {
                    std::lock_guard lock(waiter->mutex);
                    waiter->done = true;
                    waiter->err = err;
                }
                waiter->changed.notify_all();
                // When the caller gave up it has closed its descriptor, and closing the last
                // one lets the lock go at once; otherwise the caller's descriptor keeps it.
                ::close(helperFd);
            }).detach();
        } catch (const std::system_error& e) {
            ::close(helperFd);
            errno = e.code().value();
            return TimedLockResult::Failed;
        }
        std::unique_lock lock(waiter->mutex);
        if (!waiter->changed.wait_for(lock, bound, [&] { return waiter->done; }))
            return TimedLockResult::TimedOut;
        if (waiter->err != 0) {
            errno = waiter->err;
            return TimedLockResult::Failed;
        }
        return TimedLockResult::Locked;
    }
    return TimedLockResult::Locked;
}

}  // namespace brisquel::settings
