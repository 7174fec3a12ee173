#pragma once

#include <chrono>

namespace brisquel::settings {

enum class TimedLockResult { Locked, TimedOut, Failed };

// Takes an exclusive flock on the open file `fd`, waiting at most `bound` for a holder to
// let go. The caller's own thread waits, and nothing of the wait outlives the call: no
// helper thread, no descriptor. The lock is tried without blocking; in between it waits for
// a close of the lock file (a holder lets go by closing it), so a waiter tries again as soon
// as the holder is done and a writer that locks again at once does not starve the others.
// Between wake-ups the tries back off to a few milliseconds apart, which also covers a lock
// let go some other way. Failed sets errno.
TimedLockResult LockWithin(int fd, std::chrono::milliseconds bound);

}  // namespace brisquel::settings
