#include "platform/settings/LockedFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "platform/settings/HiveFolder.h"

namespace brisquel::settings {
namespace {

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

LockedFolder::OpenResult LockedFolder::Open(const std::filesystem::path& hive,
                                            std::span<const std::string> steps, bool create,
                                            std::string* error) {
    folder_ = hive;
    for (const std::string& step : steps) folder_ /= step;
    // A concurrent Remove() renames the folder away while we wait; each round either locks
    // the folder that is really there or sees it gone. The bound only guards against a
    // folder that keeps being replaced.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        FolderStatus status = FolderStatus::Failed;
        UniqueFd fd = OpenHiveFolder(hive, steps, create, &status, error);
        if (status == FolderStatus::Missing) {
            if (!create) return OpenResult::Missing;
            continue;
        }
        if (status != FolderStatus::Opened) return OpenResult::Failed;
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                SetError(error, Describe("cannot lock the folder", folder_, errno));
                return OpenResult::Failed;
            }
        }
        struct stat locked {};
        struct stat current {};
        if (::fstat(fd.get(), &locked) != 0) {
            SetError(error, Describe("cannot examine the folder", folder_, errno));
            return OpenResult::Failed;
        }
        UniqueFd again = OpenHiveFolder(hive, steps, false, &status, error);
        if (status == FolderStatus::Refused || status == FolderStatus::Failed) return OpenResult::Failed;
        if (again.valid() && ::fstat(again.get(), &current) == 0 && current.st_dev == locked.st_dev &&
            current.st_ino == locked.st_ino) {
            fd_ = std::move(fd);
            return OpenResult::Locked;
        }
    }
    SetError(error, "the folder " + folder_.string() + " keeps being replaced; gave up locking it");
    return OpenResult::Failed;
}

bool LockedFolder::Replace(std::string_view fileName, std::string_view contents, std::string* error) {
    const std::string prefix = TemporaryPrefix(fileName);

    // Only a lock holder makes temporary files, so any found now belongs to a dead writer.
    for (const FolderEntry& entry : ListFolder(fd_.get())) {
        if (entry.name.starts_with(prefix)) ::unlinkat(fd_.get(), entry.name.c_str(), 0);
    }

    std::random_device random;
    std::string temporaryName;
    UniqueFd file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temporaryName = prefix + std::to_string(::getpid()) + "-" + std::to_string(random());
        file = UniqueFd(::openat(fd_.get(), temporaryName.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.valid() && errno != EEXIST) break;
    }
    if (!file.valid()) {
        SetError(error, Describe("cannot create a temporary file in", folder_, errno));
        return false;
    }

    // Keep the read and write rights of the file being replaced (a machine-wide key may be
    // made readable to all on purpose); a new file gets the default mode under the umask.
    // Only a regular file's, and never set-id or execute bits: in a shared folder another
    // user chose them.
    struct stat old {};
    struct stat folder {};
    if (::fstatat(fd_.get(), std::string(fileName).c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode)) {
        ::fchmod(file.get(), old.st_mode & 0666);
    } else if (::fstat(fd_.get(), &folder) == 0 && SharedFolder(folder)) {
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
