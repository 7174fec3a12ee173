#include "platform/settings/LockedFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace brisquel::settings {
namespace {

std::string Describe(std::string_view what, const std::filesystem::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + std::system_category().message(err);
}

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

bool FsyncFolder(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

// A folder shared with a group (set-group-id, as the installed machine hive's printer keys
// are): the keys made below it are the group's to write as well, whatever the writer's umask,
// and their values readable by everybody as the rest of the hive is.
bool Shared(const struct stat& folder) {
    return S_ISDIR(folder.st_mode) && (folder.st_mode & S_ISGID) != 0;
}

// mkdir -p that also makes each new folder's entry durable in its parent.
bool CreateFolders(const std::filesystem::path& folder, std::string* error) {
    std::filesystem::path current;
    for (const auto& part : folder) {
        current /= part;
        if (::mkdir(current.c_str(), 0777) == 0) {
            const std::filesystem::path parent = current.parent_path().empty() ? "." : current.parent_path();
            struct stat parentInfo {};
            // The parent's group rights and its set-group-id bit, not its sticky bit (a
            // key's writers replace each other's files).
            if (::stat(parent.c_str(), &parentInfo) == 0 && Shared(parentInfo))
                ::chmod(current.c_str(), parentInfo.st_mode & 02775);
            FsyncFolder(parent);
        } else if (errno != EEXIST) {
            SetError(error, Describe("cannot create the folder", current, errno));
            return false;
        }
    }
    return true;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string TemporaryPrefix(std::string_view fileName) {
    return std::string(fileName) + ".tmp-";
}

}  // namespace

LockedFolder::OpenResult LockedFolder::Open(const std::filesystem::path& folder, bool create,
                                            std::string* error) {
    folder_ = folder;
    // A concurrent Remove() renames the folder away while we wait; each round either locks
    // the folder that is really there or sees it gone. The bound only guards against a
    // folder that keeps being replaced.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (create && !CreateFolders(folder, error)) return OpenResult::Failed;
        UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.valid()) {
            if (errno == ENOENT && !create) return OpenResult::Missing;
            if (errno == ENOENT) continue;
            SetError(error, Describe("cannot open the folder", folder, errno));
            return OpenResult::Failed;
        }
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                SetError(error, Describe("cannot lock the folder", folder, errno));
                return OpenResult::Failed;
            }
        }
        struct stat locked {};
        struct stat current {};
        if (::fstat(fd.get(), &locked) != 0) {
            SetError(error, Describe("cannot examine the folder", folder, errno));
            return OpenResult::Failed;
        }
        if (::stat(folder.c_str(), &current) == 0 && current.st_dev == locked.st_dev &&
            current.st_ino == locked.st_ino) {
            fd_ = std::move(fd);
            return OpenResult::Locked;
        }
    }
    SetError(error, "the folder " + folder.string() + " keeps being replaced; gave up locking it");
    return OpenResult::Failed;
}

bool LockedFolder::Replace(std::string_view fileName, std::string_view contents, std::string* error) {
    const std::string prefix = TemporaryPrefix(fileName);

    // Only a lock holder makes temporary files, so any found now belongs to a dead writer.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        if (entry.path().filename().string().starts_with(prefix))
            ::unlinkat(fd_.get(), entry.path().filename().c_str(), 0);
    }

    std::random_device random;
    std::string temporaryName;
    UniqueFd file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temporaryName = prefix + std::to_string(::getpid()) + "-" + std::to_string(random());
        file = UniqueFd(
            ::openat(fd_.get(), temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file.valid() && errno != EEXIST) break;
    }
    if (!file.valid()) {
        SetError(error, Describe("cannot create a temporary file in", folder_, errno));
        return false;
    }

    // Keep the mode of the file being replaced (a machine-wide key may be made readable to
    // all on purpose); a new file gets the default mode under the umask.
    struct stat old {};
    struct stat folder {};
    if (::fstatat(fd_.get(), std::string(fileName).c_str(), &old, 0) == 0) {
        ::fchmod(file.get(), old.st_mode & 07777);
    } else if (::fstat(fd_.get(), &folder) == 0 && Shared(folder)) {
        ::fchmod(file.get(), 0644);
    }

    int err = 0;
    if (!WriteAll(file.get(), contents) || ::fsync(file.get()) != 0) err = errno;
    if (!file.Close() && err == 0) err = errno;
    if (err == 0 &&
        ::renameat(fd_.get(), temporaryName.c_str(), fd_.get(), std::string(fileName).c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlinkat(fd_.get(), temporaryName.c_str(), 0);
        SetError(error, Describe("cannot write", folder_ / std::string(fileName), err));
        return false;
    }
    if (::fsync(fd_.get()) != 0) {
        SetError(error, Describe("cannot flush the folder", folder_, errno));
        return false;
    }
    return true;
}

}  // namespace brisquel::settings
