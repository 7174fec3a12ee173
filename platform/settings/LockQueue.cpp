#include "platform/settings/LockQueue.h"

#include <fcntl.h>

#include <cerrno>
#include <random>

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
            return true;
        }
        // Someone holds a write lock there now (or the system has no such locks).
        if (errno != EAGAIN && errno != EACCES) return false;
    }
    return false;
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
    std::random_device random;
    const off_t at = kMarkBase + static_cast<off_t>(((std::uint64_t{random()} << 32) | random()) %
                                                    static_cast<std::uint64_t>(kMarks));
    struct flock mark = Range(F_RDLCK, at, at + 1);
    // Without a mark the waiters only count this hold from when they started waiting.
    ::fcntl(fd_, F_OFD_SETLK, &mark);
}

std::int64_t LockQueue::HolderMark() const {
    off_t start = 0;
    off_t end = 0;
    return Held(kMarkBase, kMarkBase + kMarks, &start, &end) ? start - kMarkBase + 1 : 0;
}

}  // namespace brisquel::settings
