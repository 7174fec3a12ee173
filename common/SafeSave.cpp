#include "common/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace brisquel {
namespace {

// Closes the descriptor and removes the temporary file unless the save went through.
class TempFile {
public:
    TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void Keep() { kept_ = true; }

private:
    int fd_;
    std::string path_;
    bool kept_ = false;
};

bool Fail(std::string* error, const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    return false;
}

// O_EXCL with 0666 lets the kernel apply the umask, as a plain create would.
int CreateTemp(const std::filesystem::path& folder, const std::string& name, std::string* tempPath) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%x%x.tmp", random(), counter.fetch_add(1));
        *tempPath = (folder / ("." + name + suffix)).string();
        int fd = ::open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool SaveFileAtomically(const std::filesystem::path& requested, std::string_view bytes, std::string* error) {
    // A link stays a link: the file it points to is the one replaced.
    std::error_code ec;
    std::filesystem::path path = requested;
    if (std::filesystem::is_symlink(requested, ec)) {
        std::filesystem::path target = std::filesystem::weakly_canonical(requested, ec);
        if (!ec) path = target;
    }
    if (path.filename().empty()) return Fail(error, "Cannot save " + path.string(), EISDIR);
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";

    std::string tempPath;
    int fd = CreateTemp(folder, path.filename().string(), &tempPath);
    if (fd < 0) return Fail(error, "Cannot create a file in " + folder.string(), errno);
    TempFile temp(fd, tempPath);

    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        // Keep the owner where we may (only a privileged caller can give a file away), then
        // the permissions.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] int ignored = ::fchown(temp.fd(), old.st_uid, old.st_gid);
        }
        if (::fchmod(temp.fd(), old.st_mode & 07777) != 0) {
            return Fail(error, "Cannot set the permissions of " + temp.path(), errno);
        }
    }

    if (!WriteAll(temp.fd(), bytes)) return Fail(error, "Cannot write " + path.string(), errno);
    if (::fsync(temp.fd()) != 0) return Fail(error, "Cannot flush " + path.string(), errno);
    if (!temp.Close()) return Fail(error, "Cannot write " + path.string(), errno);
    if (::rename(temp.path().c_str(), path.c_str()) != 0) {
        return Fail(error, "Cannot replace " + path.string(), errno);
    }
    temp.Keep();

    // The rename itself lives in the folder: flush it too so the new name survives a crash.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace brisquel
