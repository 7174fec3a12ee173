/*
 * Swaps a finished conversion in for its source by renames: the source moves to the backup name,
 * the converted file takes its place, and a failure of the second step moves the backup back.
 */
#include "devicectl/audio/AudioReplacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisquel::audio {

bool SystemRename(const std::filesystem::path& from, const std::filesystem::path& to, bool noReplace) {
    if (!noReplace) return ::rename(from.c_str(), to.c_str()) == 0;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only these two errors are taken to mean that the flag is not supported; another one, such as
    // EEXIST for a taken target, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: link fails on an existing target just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    if (::unlink(from.c_str()) != 0) {
        // The unlink that follows may change errno, and the caller needs the first cause.
        const int error = errno;
        ::unlink(to.c_str());
        errno = error;
        return false;
    }
    return true;
}

bool ReplaceWithConverted(const std::filesystem::path& source, const std::filesystem::path& converted,
                          const std::filesystem::path& backup, std::string* error, const RenameStep& rename) {
    const auto fail = [&](std::string reason) {
        if (error != nullptr) *error = std::move(reason);
        return false;
    };
    if (!rename(source, backup, true)) {
        return fail("cannot rename " + source.string() + " to " + backup.string() + ": " +
                    std::strerror(errno));
    }
    if (rename(converted, source, false)) return true;
    // Copied before the rollback, whose rename may overwrite errno.
    const std::string reason = std::strerror(errno);
    // With noReplace, a file that has meanwhile appeared under the source's name is not
    // overwritten.
    if (!rename(backup, source, true)) {
        return fail("cannot move the converted file to " + source.string() + " (" + reason +
                    "); the original is kept as " + backup.string());
    }
    return fail("cannot move the converted file to " + source.string() + ": " + reason);
}

}  // namespace brisquel::audio
