#pragma once

#include <chrono>

#include "platform/settings/MutexFile.h"

namespace brisquel::settings {

enum class TimedLockResult { Locked, TimedOut, Failed };

// One writer's wait for a key's lock, across the tries of one LockedFolder::Open. The lock is
// two: the mutex in the key's mutex file, in whose queue writers wait in turn, and then the
// flock on the key's lock file, which writers of earlier versions take alone and which stays
// the gate of every writer. Nothing of the process is taken for the wait (no signal, no
// handler, no thread, no timer) and nothing of a wait outlives it: a waiter that gives up
// leaves the queue and has changed nothing.
//
// A writer waits only while another one really holds the lock: the mutex (a holder that died
// lets it go; the next taker makes it consistent), then the flock. It gives up once the holder
// stayed the same for `bound`: the bound counts from the last take of the mutex by another
// writer, and again from its own take for the flock. In any case it gives up after ten times
// `bound` in all, so that writers that keep passing the lock on among themselves cannot hold
// it back forever. A waiter whose wait goes on past a bound is queued anew.
class LockWait {
public:
    static constexpr int kMostBounds = 10;

    explicit LockWait(std::chrono::milliseconds bound);

    // Takes `mutex` and then the flock of `lockFd`. Locked: both are held (the mutex until
    // `mutex` lets it go or is destroyed, the flock until `lockFd` is closed). Otherwise
    // neither is; Failed sets errno.
    TimedLockResult Lock(MutexFile& mutex, int lockFd);

private:
    using Clock = std::chrono::steady_clock;

    TimedLockResult LockFile(int lockFd);

    std::chrono::milliseconds bound_;
    Clock::time_point lastChange_;
    Clock::time_point end_;
};

}  // namespace brisquel::settings
