/*
 * Loads a file piece by piece into the caller's string, which is left empty whenever the result is
 * false.
 */
#include "common/ReadFileBytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/UserFile.h"

namespace brisquel {

bool ReadFileBytes(const std::filesystem::path& path, std::string* bytes, std::string* error,
                   std::size_t maxBytes) {
    bytes->clear();
    UniqueFd fd = OpenUserFile(path, error, maxBytes);
    if (!fd) return false;
    // Drops what was read so far, so a caller cannot mistake part of a file for the whole.
    auto fail = [&](int code) {
        bytes->clear();
        if (error) *error = "Cannot read " + path.string() + ": " + std::strerror(code);
        return false;
    };

    // Read to the end rather than trusting the size: the file may grow or shrink meanwhile.
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        // A signal interrupted the read before any data came; try again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) return true;
        // Checked before appending, so the string never exceeds the limit; exactly maxBytes is
        // accepted.
        if (bytes->size() + static_cast<std::size_t>(n) > maxBytes) return fail(EFBIG);
        bytes->append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace brisquel
