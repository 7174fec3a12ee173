#pragma once

#include <chrono>

namespace brisquel::settings {

enum class TimedLockResult { Locked, TimedOut, Failed };

// Takes an exclusive flock on the open file `fd`, waiting at most `bound` for a holder to
// let go. The wait is the kernel's own (waiters are woken when the lock is released, so a
// writer that locks again at once does not starve the others); it runs on a helper thread
// so that the caller can stop waiting. A helper whose caller gave up keeps waiting on its own
// duplicate of `fd` and lets the lock go as soon as it gets it. Failed sets errno.
TimedLockResult LockWithin(int fd, std::chrono::milliseconds bound);

}  // namespace brisquel::settings
