#include "platform/settings/LockedFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <random>
#include <system_error>
#include <thread>

#include "platform/settings/HiveFolder.h"
#include "platform/settings/LockFile.h"
#include "platform/settings/TimedLock.h"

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

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the folder open as `folderFd` is still the one at `steps` below `hive`: a folder
// that Key::Remove moved away to delete is not.
bool InPlace(const std::filesystem::path& hive, std::span<const std::string> steps, int folderFd) {
    FolderStatus status = FolderStatus::Failed;
    UniqueFd current = OpenHiveFolder(hive, steps, false, &status, nullptr);
    struct stat opened {};
    struct stat there {};
    return current.valid() && ::fstat(folderFd, &opened) == 0 && ::fstat(current.get(), &there) == 0 &&
           SameFile(opened, there);
}

enum class LockFileStatus { Opened, Gone, Failed };

// Opens `name` inside the open folder `folderFd` with `flags`, making it with `make` when
// missing, but never in a folder that is no longer at its place: that one is being removed,
// and a file made in it would keep its remover from deleting it. `made` tells whether this
// call made the file. Gone when the folder was moved away or removed; Failed sets errno.
UniqueFd OpenOrMake(const std::filesystem::path& hive, std::span<const std::string> steps, int folderFd,
                    const char* name, int flags, const std::function<UniqueFd()>& make, bool* made,
                    LockFileStatus* status) {
    *made = false;
    *status = LockFileStatus::Failed;
    UniqueFd file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        file = UniqueFd(::openat(folderFd, name, flags));
        if (file.valid() || errno != ENOENT) break;
        if (!InPlace(hive, steps, folderFd)) {
            *status = LockFileStatus::Gone;
            return {};
        }
        file = make();
        if (file.valid()) {
            *made = true;
        } else if (errno == ENOENT) {
            // The folder was deleted under us.
            *status = LockFileStatus::Gone;
            return {};
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (file.valid()) *status = LockFileStatus::Opened;
    return file;
}

// Opens the lock file inside the open folder `folderFd`, making it when missing (OpenOrMake).
// A link, FIFO or other non-file in its place is refused. A file that is not the writers' own
// (WritersOwn: one that somebody else could open, or that its writers cannot) is replaced by a
// new one; a writer that still holds it sees, once it has it, that it is no longer in place.
UniqueFd OpenLockFile(const std::filesystem::path& hive, std::span<const std::string> steps, int folderFd,
                      const std::filesystem::path& folder, bool* made, LockFileStatus* status,
                      std::string* error) {
    const std::filesystem::path path = folder / LockedFolder::kLockFileName;
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    struct stat folderInfo {};
    if (::fstat(folderFd, &folderInfo) != 0) {
        *status = LockFileStatus::Failed;
        SetError(error, Describe("cannot examine the folder", folder, errno));
        return {};
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
        UniqueFd file = OpenOrMake(
            hive, steps, folderFd, LockedFolder::kLockFileName, kFlags,
            [folderFd] { return MakeLockFile(folderFd, LockedFolder::kLockFileName, false); }, made, status);
        if (*status == LockFileStatus::Gone) return {};
        struct stat info {};
        const bool opened = *status == LockFileStatus::Opened;
        if (opened && ::fstat(file.get(), &info) != 0) {
            *status = LockFileStatus::Failed;
            SetError(error, Describe("cannot examine the lock file", path, errno));
            return {};
        }
        // Root's writers replace a link or a non-file too: whoever put it there must not keep
        // the key from root (it holds nothing, and the new file goes where it stood).
        const bool root = ::geteuid() == 0;
        if (opened && !S_ISREG(info.st_mode) && !root) {
            *status = LockFileStatus::Failed;
            SetError(error, path.string() + " is not a regular file; refused");
            return {};
        }
        if (opened && S_ISREG(info.st_mode) && WritersOwn(info, folderInfo)) return file;
        if (!opened && errno != EACCES && !(root && (errno == ELOOP || errno == ENXIO))) {
            if (errno == ELOOP) {
                SetError(error, path.string() + " is a symbolic link; refused");
            } else {
                SetError(error, Describe("cannot open the lock file", path, errno));
            }
            return {};
        }
        if (!InPlace(hive, steps, folderFd)) {
            *status = LockFileStatus::Gone;
            return {};
        }
        // ENOENT: a holder cleaning up took the new file for a dead writer's; made again.
        if (!MakeLockFile(folderFd, LockedFolder::kLockFileName, true).valid() && errno != ENOENT) {
            *status = LockFileStatus::Failed;
            SetError(error, Describe("cannot replace the lock file", path, errno));
            return {};
        }
        *made = false;
    }
    *status = LockFileStatus::Failed;
    SetError(error, "the lock file " + path.string() + " keeps being replaced; gave up using it");
    return {};
}

// Takes back a lock file this writer made in a folder that turned out to be moved
// away.
void ForgetMadeFile(int folderFd, const char* name, int fd) {
    struct stat made {};
    struct stat there {};
    if (::fstat(fd, &made) == 0 && ::fstatat(folderFd, name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(made, there))
        ::unlinkat(folderFd, name, 0);
}

}  // namespace

LockedFolder::OpenResult LockedFolder::Open(const std::filesystem::path& hive,
                                            std::span<const std::string> steps, bool create,
                                            std::string* error, std::chrono::milliseconds wait,
                                            std::optional<std::chrono::milliseconds> most) {
    const auto start = std::chrono::steady_clock::now();
    const OpenResult result =
        TryOpen(hive, steps, create, error, wait, most.value_or(wait * LockWait::kMostBounds));
    waited_ = std::chrono::steady_clock::now() - start;
    return result;
}

LockedFolder::OpenResult LockedFolder::TryOpen(const std::filesystem::path& hive,
                                               std::span<const std::string> steps, bool create,
                                               std::string* error, std::chrono::milliseconds wait,
                                               std::chrono::milliseconds most) {
    folder_ = hive;
    for (const std::string& step : steps) folder_ /= step;
    LockWait lockWait(wait, most);
    // A concurrent Remove() renames the folder away while we wait; each round either locks
    // the folder that is really there or sees it gone. The bound only guards against a
    // folder that keeps being replaced.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        FolderStatus status = FolderStatus::Failed;
        UniqueFd folder = OpenHiveFolder(hive, steps, create, &status, error);
        if (status == FolderStatus::Missing) {
            if (!create) return OpenResult::Missing;
            continue;
        }
        if (status != FolderStatus::Opened) return OpenResult::Failed;
        bool made = false;
        LockFileStatus lockStatus = LockFileStatus::Failed;
        UniqueFd lockFile = OpenLockFile(hive, steps, folder.get(), folder_, &made, &lockStatus, error);
        if (lockStatus == LockFileStatus::Gone) continue;
        if (!lockFile.valid()) return OpenResult::Failed;
        switch (lockWait.Lock(lockFile.get())) {
            case TimedLockResult::Locked:
                break;
            case TimedLockResult::TimedOut:
                return OpenResult::Busy;
            case TimedLockResult::Failed:
                SetError(error, Describe("cannot lock", folder_ / kLockFileName, errno));
                return OpenResult::Failed;
        }
        // Locked: make sure the lock is still the one of the folder at that place.
        struct stat lockedFolder {};
        struct stat currentFolder {};
        struct stat locked {};
        struct stat current {};
        if (::fstat(folder.get(), &lockedFolder) != 0 || ::fstat(lockFile.get(), &locked) != 0) {
            SetError(error, Describe("cannot examine the folder", folder_, errno));
            return OpenResult::Failed;
        }
        UniqueFd again = OpenHiveFolder(hive, steps, false, &status, error);
        if (status == FolderStatus::Refused || status == FolderStatus::Failed) return OpenResult::Failed;
        if (again.valid() && ::fstat(again.get(), &currentFolder) == 0 &&
            SameFile(currentFolder, lockedFolder) &&
            ::fstatat(folder.get(), kLockFileName, &current, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(current, locked)) {
            fd_ = std::move(folder);
            lock_ = std::move(lockFile);
            return OpenResult::Locked;
        }
        if (made) ForgetMadeFile(folder.get(), kLockFileName, lockFile.get());
    }
    SetError(error, "the folder " + folder_.string() + " keeps being replaced; gave up locking it");
    return OpenResult::Failed;
}

bool LockedFolder::Replace(std::string_view fileName, std::string_view contents, std::string* error) {
    const std::string prefix = TemporaryPrefix(fileName);

    // Only a lock holder makes temporary values files, so any found now belongs to a dead
    // writer. A lock file under a temporary name found now is a dead writer's too, or one
    // that a live writer is putting in place of a missing or spoilt one (it tries again). The mutex file of
    // earlier versions serves nobody now.
    for (const FolderEntry& entry : ListFolder(fd_.get())) {
        if (entry.name.starts_with(prefix) || entry.name.starts_with(kLockFilePrefix) ||
            entry.name == kOldMutexFileName)
            ::unlinkat(fd_.get(), entry.name.c_str(), 0);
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

    // The key's own mode. In a shared folder the values stay readable by everybody and are
    // replaced, never written in place, so 0644 whatever the file being replaced had (another
    // account chose that). Elsewhere the read and write rights of the writers' own file being
    // replaced are kept (a machine-wide key may be made readable to all on purpose), never a
    // set-id or execute bit; a new file gets the default mode under the umask. Root gives a
    // shared folder's file to the group's account, as the key's other writers would have it.
    struct stat old {};
    struct stat folder {};
    if (::fstat(fd_.get(), &folder) == 0) {
        GiveToGroupAccount(file.get(), folder);
        if (SharedFolder(folder)) {
            ::fchmod(file.get(), 0644);
        } else if (::fstatat(fd_.get(), std::string(fileName).c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(old.st_mode) && (old.st_uid == ::geteuid() || old.st_uid == folder.st_uid)) {
            ::fchmod(file.get(), old.st_mode & 0666);
        }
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
