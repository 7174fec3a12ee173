/*
 * Fills the span with repeated pread calls, which leave the descriptor's own file position
 * unmoved.
 */
#include "platform/burnkit/ReadAt.h"

#include <unistd.h>

#include <cerrno>

namespace brisquel::burnkit {

bool ReadAt(int fd, std::uint64_t offset, std::span<unsigned char> into) {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t n =
            ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended: going on would loop without `done` growing.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace brisquel::burnkit
