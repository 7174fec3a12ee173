#pragma once

#include <sys/types.h>

#include <cstdint>

namespace brisquel::settings {

// The queue in which the writers of one key wait their turn for its lock, kept as
// open-file-description byte-range locks on the key's lock file (shared read locks, so an
// open for reading is enough). Only the kernel holds the queue: nothing is read from or
// written to the file, so its contents and length mean nothing, and every place in it goes
// when the descriptor that took it is closed, by a writer that ends or one that dies.
//
// A writer's place is a byte past every place held when it joins; those below it joined
// before. The holder of the lock also marks its place in a second range, so that those behind
// it see the lock taken. Any program that can open the file can lock bytes in either range as
// it likes; so a writer counts at most one take for each place that was held ahead of it when
// it joined, and only takes of places above the last one it counted: what others do to the
// queue can make a writer wait as long as that many writers queued ahead of it could, no more.
class LockQueue {
public:
    // Places are bytes [0, kPlaces); the holder's mark of place p is byte kMarkBase + p.
    static constexpr off_t kPlaces = off_t{1} << 40;
    static constexpr off_t kMarkBase = off_t{1} << 41;

    // `lockFd`: this writer's own open of the lock file (each writer opens it anew).
    explicit LockQueue(int lockFd) : fd_(lockFd) {}

    // Takes a place behind every writer that holds one. False when the queue cannot be used
    // (no such locks here, or places held up to the end of the range): the writer then
    // waits for the lock outside it.
    bool Join();
    bool joined() const { return place_ >= 0; }

    // The lowest place held below this writer's, or -1 when it is first (or not queued).
    off_t Ahead() const;

    // Marks this writer's place as the lock's holder (until the descriptor is closed).
    void MarkHolder();

    // Whether a writer ahead of this one took the lock since the last call (or since
    // joining): a holder's mark below this writer's place and above the last one counted,
    // while fewer have been counted than there were places ahead at joining.
    bool TakenAhead();

private:
    // A lock of another open file held on [start, end), as F_OFD_GETLK reports one; false
    // when there is none (or the call failed).
    bool Held(off_t start, off_t end, off_t* foundStart, off_t* foundEnd) const;

    int fd_;
    off_t place_ = -1;
    int takesLeft_ = 0;     // places that were ahead at joining, less the takes counted
    off_t lastTaken_ = -1;  // the place of the last take counted
};

}  // namespace brisquel::settings
