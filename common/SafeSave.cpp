/*
 * Replaces files by writing a temporary neighbour and renaming it over the target. The constructor
 * settles the real target, creates the temporary file and copies the old file's permissions; the
 * caller then writes to the stream, and Commit flushes, closes and renames. A non-null stream_
 * means that the temporary file is still pending, and both Commit and the destructor rely on this.
 * SaveFileAtomically runs the whole sequence for bytes already in memory.
 */
#include "common/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace brisquel {
namespace {

bool Fail(std::string* error, const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    return false;
}

// O_EXCL with 0666 lets the kernel apply the umask, as a plain create would.
int CreateTemp(const std::filesystem::path& folder, const std::string& name, std::string* tempPath) {
    // Shared by all calls in the process, so two threads saving the same file differ in the count
    // as well as in the random part.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        // Random 0x1f and count 3 turn "a.ini" into the hidden name ".a.ini.1f3.tmp".
        std::snprintf(suffix, sizeof suffix, ".%x%x.tmp", random(), counter.fetch_add(1));
        *tempPath = (folder / ("." + name + suffix)).string();
        int fd = ::open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try; other errors go back with errno set by
        // open.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& requested) : path_(requested) {
    // A link stays a link: the file it points to is the one replaced.
    std::error_code ec;
    if (std::filesystem::is_symlink(requested, ec)) {
        std::filesystem::path target = std::filesystem::weakly_canonical(requested, ec);
        if (!ec) path_ = target;
    }
    // A path that is empty or ends in '/' names no file to replace.
    if (path_.filename().empty()) {
        Fail(&error_, "Cannot save " + path_.string(), EISDIR);
        return;
    }
    folder_ = path_.parent_path();
    // A bare file name has no parent; the temporary file must still be in the target's folder,
    // because rename cannot cross file systems.
    if (folder_.empty()) folder_ = ".";

    const int fd = CreateTemp(folder_, path_.filename().string(), &tempPath_);
    if (fd < 0) {
        Fail(&error_, "Cannot create a file in " + folder_.string(), errno);
        return;
    }
    struct stat old {};
    if (::stat(path_.c_str(), &old) == 0) {
        // Keep the owner where we may (only a privileged caller can give a file away), then
        // the permissions.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        }
        // Comes after fchown, which can clear the set-user-ID and set-group-ID bits. Unlike the
        // mode given to open, this one is not cut by the umask.
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            Fail(&error_, "Cannot set the permissions of " + tempPath_, errno);
            ::close(fd);
            ::unlink(tempPath_.c_str());
            return;
        }
    }
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        Fail(&error_, "Cannot write " + path_.string(), errno);
        ::close(fd);
        ::unlink(tempPath_.c_str());
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    // Null when construction failed or Commit has run; both have already dealt with the temporary
    // file.
    if (stream_ == nullptr) return;
    std::fclose(stream_);
    ::unlink(tempPath_.c_str());
}

bool AtomicFileWriter::Commit(std::string* error) {
    if (stream_ == nullptr) {
        if (error) *error = error_.empty() ? "Cannot write " + path_.string() : error_;
        return false;
    }
    // Taking the stream out first makes Commit a one-time step: the destructor then does nothing,
    // and a second Commit returns false.
    std::FILE* stream = std::exchange(stream_, nullptr);
    const auto fail = [&](const std::string& what, int code) {
        std::fclose(stream);
        ::unlink(tempPath_.c_str());
        return Fail(error, what, code);
    };
    // ferror also catches an earlier write that failed, even when this flush succeeds.
    if (std::fflush(stream) != 0 || std::ferror(stream)) return fail("Cannot write " + path_.string(), errno);
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    if (::fsync(::fileno(stream)) != 0) return fail("Cannot flush " + path_.string(), errno);
    if (std::fclose(stream) != 0) {
        ::unlink(tempPath_.c_str());
        return Fail(error, "Cannot write " + path_.string(), errno);
    }
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        const int code = errno;
        ::unlink(tempPath_.c_str());
        return Fail(error, "Cannot replace " + path_.string(), code);
    }
    // The rename itself lives in the folder: flush it too so the new name survives a crash.
    int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so a folder that cannot be opened does not turn the save
    // into a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool SaveFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    AtomicFileWriter file(path);
    if (!file.Ok()) {
        if (error) *error = file.Error();
        return false;
    }
    // A failed write shows at Commit, which then removes the temporary file.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file.Stream());
    return file.Commit(error);
}

}  // namespace brisquel
