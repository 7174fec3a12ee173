#include "platform/burnkit/SourceIdentity.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisquel::burnkit {

SourceStamp SourceStamp::Of(const struct stat& info) {
    SourceStamp stamp;
    stamp.size = info.st_size;
    stamp.mtimeSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    stamp.mtimeNanoseconds = info.st_mtim.tv_nsec;
    stamp.ctimeSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    stamp.ctimeNanoseconds = info.st_ctim.tv_nsec;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    return stamp;
}

std::string SourceChange(const SourceStamp& taken, const SourceStamp& now) {
    if (now.device != taken.device || now.inode != taken.inode) return "another file by its name";
    if (now.size != taken.size)
        return "size " + std::to_string(taken.size) + " bytes, now " + std::to_string(now.size);
    if (now.mtimeSeconds != taken.mtimeSeconds || now.mtimeNanoseconds != taken.mtimeNanoseconds)
        return "its modification time";
    if (now.ctimeSeconds != taken.ctimeSeconds || now.ctimeNanoseconds != taken.ctimeNanoseconds)
        return "its change time";
    return {};
}

std::string ChangedSinceTheJobStarted(std::string_view what, std::string_view path) {
    return "The source (" + std::string(what) + ") changed since the job started: " + std::string(path);
}

std::uint32_t BytesRefusalCode(std::string_view what) {
    return what == kOtherBytes ? 1 : what == kBytesChangedAsRead ? 2 : 0;
}

std::string_view BytesRefusalWords(std::uint32_t code) {
    return code == 1 ? kOtherBytes : code == 2 ? kBytesChangedAsRead : std::string_view();
}

std::uint32_t PathTag(std::string_view path) {
    std::uint32_t hash = 2166136261u;
    for (const char c : path) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

std::string NotARegularFile(std::string_view path) {
    return std::string(path) + " is not a regular file";
}

std::string CannotBeRead(std::string_view path, int error) {
    return std::string(path) + " cannot be read: " + std::strerror(error);
}

std::string SourceLook::Refusal(std::string_view path) const {
    switch (outcome) {
        case Outcome::kUsable:
            return {};
        case Outcome::kMissing:
            return std::string(path) + " cannot be found: " + std::strerror(error);
        case Outcome::kNotRegular:
            return NotARegularFile(path);
        case Outcome::kUnreadable:
            return CannotBeRead(path, error);
    }
    return {};
}

namespace {

// Stats `path` into `info`; false, with `look` saying why, when it is missing, cannot be
// stat'ed or is not a regular file.
bool StatsAsRegularFile(const std::string& path, struct stat& info, SourceLook& look) {
    if (::stat(path.c_str(), &info) != 0) {
        look.error = errno;
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        look.outcome = SourceLook::Outcome::kNotRegular;
        return false;
    }
    return true;
}

// A regular file that could not be opened (or checked for reading) with `error`: gone since
// the stat, or unreadable.
SourceLook CannotBeOpened(int error) {
    SourceLook look;
    look.error = error;
    look.outcome = error == ENOENT ? SourceLook::Outcome::kMissing : SourceLook::Outcome::kUnreadable;
    return look;
}

}  // namespace

SourceLook LookAtSource(const std::string& path, bool readFirstByte) {
    SourceLook look;
    struct stat info {};
    if (!StatsAsRegularFile(path, info, look)) return look;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return CannotBeOpened(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &info) != 0) {
        look.error = errno;
        look.outcome = SourceLook::Outcome::kUnreadable;
        return look;
    }
    // Replaced by a pipe or a device between the stat and the open.
    if (!S_ISREG(info.st_mode)) {
        look.outcome = SourceLook::Outcome::kNotRegular;
        return look;
    }
    if (readFirstByte && info.st_size > 0) {
        char byte = 0;
        ssize_t n = 0;
        do {
            n = ::pread(fd, &byte, 1, 0);
        } while (n < 0 && errno == EINTR);
        // No byte where the size says there are some: a file system that makes up its sizes, or
        // the file cut since the fstat; either way its bytes cannot be burned as they are.
        if (n <= 0) {
            look.error = n < 0 ? errno : ENODATA;
            look.outcome = SourceLook::Outcome::kUnreadable;
            return look;
        }
    }
    look.outcome = SourceLook::Outcome::kUsable;
    look.stamp = SourceStamp::Of(info);
    return look;
}

SourceLook LookAtSourceWithoutOpening(const std::string& path) {
    SourceLook look;
    struct stat info {};
    if (!StatsAsRegularFile(path, info, look)) return look;
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) return CannotBeOpened(errno);
    look.outcome = SourceLook::Outcome::kUsable;
    look.stamp = SourceStamp::Of(info);
    return look;
}

}  // namespace brisquel::burnkit
