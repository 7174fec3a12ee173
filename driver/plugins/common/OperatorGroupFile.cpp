/*
 * Publishes the operator group's name in a one-line file and reads it back. The writer fills a
 * temporary file and renames it into place, so a reader finds the old name or the new one. The
 * reader checks the file's type, owner, mode, length and text, and PublishedOperatorGroup uses the
 * default when any check fails.
 */
#include "driver/plugins/common/OperatorGroupFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Paths.h"

namespace brisquel::driver {

namespace {

// The printer daemon's own default group.
constexpr std::string_view kDefaultGroup = "lpadmin";
// Longer than any group name a system gives; a larger file is not the daemon's.
constexpr std::size_t kMostBytes = 256;

// Letters, digits, '.', '_', '-' (not first) and a final '$': what user and group tools accept.
bool IsGroupName(std::string_view name) {
    // An empty name is valid and means no operators; it must stay distinct from nullopt.
    if (name.empty()) return true;
    if (name.front() == '-') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '-';
        // "ab$" passes, "a$b" does not.
        if (!plain && !(c == '$' && i + 1 == name.size())) return false;
    }
    return true;
}

void SetError(std::string* error, const std::filesystem::path& path, int code) {
    if (error) *error = path.string() + ": " + std::strerror(code);
}

}  // namespace

std::filesystem::path OperatorGroupFilePath() {
    return paths::RuntimeFolder() / "qova" / ".qovaslm.group";
}

bool WriteOperatorGroupFile(const std::filesystem::path& path, std::string_view group, std::string* error) {
    // Kept beside the target, so that the rename stays within one directory. A leftover from an
    // interrupted write is removed first, because O_EXCL refuses an existing name.
    auto temporary = path;
    temporary += ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, temporary, errno);
        return false;
    }
    const std::string text = std::string(group) + "\n";
    // The mode given to open is cut by the umask; fchmod sets 0644 regardless. A short write
    // counts as a failure.
    bool written =
        ::fchmod(fd, 0644) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Saved now, because close and unlink may change errno.
    int code = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        code = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        SetError(error, path, code);
    }
    return written;
}

std::optional<std::string> ReadOperatorGroupFile(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO for a writer; O_NOFOLLOW makes it fail on a
    // link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    // One byte over the limit, so a longer file reads as 257 bytes and is refused instead of being
    // cut to a plausible name.
    std::string text(kMostBytes + 1, '\0');
    ssize_t got = -1;
    // The checks use the open descriptor, so they apply to the very file that is read. If one
    // fails, `got` stays -1.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        (status.st_uid == 0 || status.st_uid == ::geteuid()) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        got = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (got < 1 || static_cast<std::size_t>(got) > kMostBytes) return std::nullopt;
    text.resize(static_cast<std::size_t>(got));
    if (text.back() != '\n') return std::nullopt;
    text.pop_back();
    if (!IsGroupName(text)) return std::nullopt;
    return text;
}

std::string PublishedOperatorGroup() {
    // Only nullopt brings in the default; a published empty name is returned empty.
    return ReadOperatorGroupFile(OperatorGroupFilePath()).value_or(std::string(kDefaultGroup));
}

}  // namespace brisquel::driver
