#pragma once

#include <chrono>

namespace brisquel::settings {

enum class TimedLockResult { Locked, TimedOut, Failed };

// One writer's wait for a key's lock, across the tries of one LockedFolder::Open. The lock is
// an exclusive flock on the key's lock file (which writers of earlier versions take alone
// too); the writers of this version wait for it in turn in the file's LockQueue. All of it is
// the kernel's: no state in memory another program can write, nothing that outlives the
// descriptor, and a holder that dies lets go at once. Nothing of the process is taken for the
// wait (no signal, no handler, no thread, no timer): the waiter tries again and again, asleep
// in between.
//
// A writer waits only while the lock is held: it goes for it once no writer that joined the
// queue before it is left, or once those ahead have not moved for a quarter of `bound` (a
// place held by a program that never takes the lock is waited past). It gives up once the
// holder stayed the same for `bound`: the bound counts from the start of the wait and again
// from each take of the lock by a writer that was queued ahead of it (LockQueue::TakenAhead:
// at most one for each of them). In any case it gives up after `most` in all (ten times
// `bound` unless the caller says less: a caller that must not be held up, the spooler's filter,
// gives its writes a short budget).
class LockWait {
public:
    static constexpr int kMostBounds = 10;

    explicit LockWait(std::chrono::milliseconds bound) : LockWait(bound, bound * kMostBounds) {}
    LockWait(std::chrono::milliseconds bound, std::chrono::milliseconds most);

    // Takes the flock of `lockFd` (this writer's own open of the lock file) and keeps its
    // place in the queue while it holds it. Locked: held until `lockFd` is closed. Otherwise
    // it is not held; Failed sets errno.
    TimedLockResult Lock(int lockFd);

private:
    using Clock = std::chrono::steady_clock;

    std::chrono::milliseconds bound_;
    Clock::time_point lastChange_;
    Clock::time_point end_;
};

}  // namespace brisquel::settings
