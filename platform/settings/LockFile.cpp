#include "platform/settings/LockFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/settings/HiveFolder.h"

namespace brisquel::settings {

UniqueFd MakeTemporaryLockFile(int folderFd, int access, std::string& name) {
    std::random_device random;
    UniqueFd file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        name = std::string(kLockFilePrefix) + std::to_string(::getpid()) + "-" + std::to_string(random());
        file = UniqueFd(::openat(folderFd, name.c_str(),
                                 access | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (!file.valid() && errno != EEXIST) return {};
    }
    return file;
}

mode_t LockFileMode(const struct stat& folder) {
    return SharedFolder(folder) ? 0660 : 0600;
}

bool WritersOwn(const struct stat& file, const struct stat& folder) {
    if (!S_ISREG(file.st_mode)) return false;
    const mode_t mode = file.st_mode & 07777;
    const mode_t wanted = LockFileMode(folder);
    // Read access is all a writer needs of it; nobody outside may have any.
    if ((mode & ~wanted) != 0 || (mode & S_IRUSR) == 0) return false;
    if (SharedFolder(folder)) return file.st_gid == folder.st_gid && (mode & S_IRGRP) != 0;
    // A file this writer made in another's folder (root in a user's) is its own too: the
    // folder's owner, who cannot open it, replaces it in turn, each time with one of its own.
    return file.st_uid == folder.st_uid || file.st_uid == ::geteuid();
}

UniqueFd MakeLockFile(int folderFd, const char* name, bool replace) {
    struct stat folder {};
    if (::fstat(folderFd, &folder) != 0) return {};
    std::string temporary;
    UniqueFd file = MakeTemporaryLockFile(folderFd, O_RDONLY, temporary);
    if (!file.valid()) return {};
    int err = 0;
    if (::fchmod(file.get(), LockFileMode(folder)) != 0) {
        err = errno;
    } else if (replace) {
        if (::renameat(folderFd, temporary.c_str(), folderFd, name) != 0) err = errno;
    } else if (::linkat(folderFd, temporary.c_str(), folderFd, name, 0) != 0) {
        err = errno;
    }
    if (err != 0 || !replace) ::unlinkat(folderFd, temporary.c_str(), 0);
    if (err != 0) {
        errno = err;
        return {};
    }
    return file;
}

}  // namespace brisquel::settings
