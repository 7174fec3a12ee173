/*
 * Replaces a small file in one step by writing a sibling with the suffix ".new" and renaming it
 * over the target; on failure the sibling is removed and the old target stays.
 */
#include "platform/burnkit/StdioStateFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisquel::burnkit {

bool WriteStdioStateFile(const std::filesystem::path& mediumFolder, std::string_view name,
                         std::string_view text, std::string_view failure, std::string* error) {
    const std::filesystem::path target = mediumFolder / name;
    const std::filesystem::path temporary = mediumFolder / (std::string(name) + ".new");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok) {
        ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // The close stands first in the expression so that the descriptor is released even after a
        // failed write.
        ok = ::close(fd) == 0 && ok;
    }
    if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        if (error) *error = std::string(failure) + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace brisquel::burnkit
