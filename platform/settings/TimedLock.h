#pragma once

#include <chrono>

namespace brisquel::settings {

enum class TimedLockResult { Locked, TimedOut, Failed };

// Takes an exclusive flock on the open file `fd`. The caller's own thread waits in the
// kernel's blocking lock, where waiters queue behind each other and are woken as soon as a
// holder lets go, so a writer that locks again at once does not starve the others. The wait
// gives up when the lock stayed with its holders for `bound` without changing hands (a holder
// lets go by closing the file: the closes of the file are watched), and in any case after ten
// times `bound`; a waiter whose wait goes on past a bound is queued anew. Failed sets errno.
//
// A blocked wait is ended by a timer of the waiting thread's own that sends it a real-time
// signal; the signal's handler does nothing, and as it is installed without SA_RESTART the
// blocked flock returns. Nothing of the wait outlives the call: no thread, no descriptor, no
// timer. The signal is claimed once per process, at the first wait that has to block: the
// highest real-time signal (SIGRTMAX downwards) that still has its default disposition; a
// signal another part of the process handles is never taken. The caller's signal mask is left
// as it was. A process that later gives that signal a handler of its own keeps it; its waits
// then only try the lock until `bound`, without a place in the queue.
TimedLockResult LockWithin(int fd, std::chrono::milliseconds bound);

}  // namespace brisquel::settings
