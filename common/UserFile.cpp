/*
 * Opens files named by users and refuses what is not a plain file of bounded size. The checks
 * query the open descriptor and not the path, so they hold for the very file that is returned.
 * Each refusal goes through Fail, and UniqueFd closes the descriptor on the way out.
 */
#include "common/UserFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisquel {

void UniqueFd::Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

UniqueFd Fail(std::string* error, const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    return UniqueFd();
}

}  // namespace

UniqueFd OpenUserFile(const std::filesystem::path& path, std::string* error, std::size_t maxBytes) {
    int raw;
    do {
        // O_NONBLOCK: opening a FIFO or a terminal must not wait for its other side.
        raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (raw < 0 && errno == EINTR);
    UniqueFd fd(raw);
    if (!fd) return Fail(error, "Cannot open " + path.string(), errno);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return Fail(error, "Cannot read " + path.string(), errno);
    if (S_ISDIR(info.st_mode)) return Fail(error, "Cannot read " + path.string(), EISDIR);
    if (!S_ISREG(info.st_mode))
        return Fail(error, "Cannot read " + path.string() + " (not a regular file)", EINVAL);
    // A file of exactly maxBytes still passes.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        return Fail(error, "Cannot read " + path.string(), EFBIG);
    // Only O_NONBLOCK is taken out; the other status flags are written back as read.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Fail(error, "Cannot read " + path.string(), errno);
    return fd;
}

std::filesystem::path ResolveUserPath(const std::filesystem::path& path,
                                      const std::filesystem::path& folder) {
    // An empty path stays empty: joined to the folder, it would name the folder itself.
    if (path.empty() || path.is_absolute() || folder.empty()) return path;
    return folder / path;
}

}  // namespace brisquel
