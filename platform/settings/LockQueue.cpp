#include "platform/settings/LockQueue.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace brisquel::settings {
namespace {

// A queue holds the key's waiting writers, a handful; past this many locks in the way a
// writer stops looking and waits outside the queue.
constexpr int kMostLooks = 256;

struct flock Range(short type, off_t start, off_t end) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = end - start;
    return range;
}

}  // namespace

bool LockQueue::Held(off_t start, off_t end, off_t* foundStart, off_t* foundEnd) const {
    if (start >= end) return false;
    struct flock probe = Range(F_WRLCK, start, end);
    if (::fcntl(fd_, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return false;
    *foundStart = probe.l_start;
    // A length of 0 reaches to the end of any file.
    *foundEnd = probe.l_len == 0 ? end : probe.l_start + probe.l_len;
    return true;
}

bool LockQueue::Join() {
    off_t next = 0;
    for (int look = 0; look < kMostLooks; ++look) {
        off_t start = 0;
        off_t end = 0;
        if (Held(next, kPlaces, &start, &end)) {
            next = end;
            if (next >= kPlaces) return false;
            continue;
        }
        struct flock place = Range(F_RDLCK, next, next + 1);
        if (::fcntl(fd_, F_OFD_SETLK, &place) == 0) {
            place_ = next;
            break;
        }
        // Someone holds a write lock there now (or the system has no such locks).
        if (errno != EAGAIN && errno != EACCES) return false;
    }
    if (place_ < 0) return false;
    // The places ahead, each counted once however many bytes it spans.
    off_t from = 0;
    off_t start = 0;
    off_t end = 0;
    while (takesLeft_ < kMostLooks && Held(from, place_, &start, &end)) {
        ++takesLeft_;
        from = end;
    }
    return true;
}

off_t LockQueue::Ahead() const {
    if (place_ <= 0) return -1;
    off_t lowest = -1;
    off_t below = place_;
    off_t start = 0;
    off_t end = 0;
    for (int look = 0; look < kMostLooks && Held(0, below, &start, &end); ++look) {
        lowest = start;
        below = start;
    }
    return lowest;
}

void LockQueue::MarkHolder() {
    if (place_ < 0) return;
    struct flock mark = Range(F_RDLCK, kMarkBase + place_, kMarkBase + place_ + 1);
    // Without a mark those behind only count this hold from when they started waiting.
    ::fcntl(fd_, F_OFD_SETLK, &mark);
}

bool LockQueue::TakenAhead() {
    off_t start = 0;
    off_t end = 0;
    if (takesLeft_ == 0 || !Held(kMarkBase + lastTaken_ + 1, kMarkBase + place_, &start, &end)) return false;
    // Counted up to the end of what was found: a lock over many marks is one take.
    lastTaken_ = std::min(end, kMarkBase + place_) - kMarkBase - 1;
    --takesLeft_;
    return true;
}

}  // namespace brisquel::settings
