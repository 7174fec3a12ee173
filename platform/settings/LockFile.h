#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/settings/UniqueFd.h"

namespace brisquel::settings {

// The temporary names of lock files being made. They hold a backslash, as the lock file's own
// name does, so they are never taken for a key; one found by a holder of the lock was left by
// a writer that died making it (a live one that lost it makes another).
inline constexpr std::string_view kLockFilePrefix = "\\lock.new-";

// The file in which writers of an earlier version kept a mutex beside the lock file. Nothing
// reads it any more; a holder of the lock removes it.
inline constexpr std::string_view kOldMutexFileName = "\\lock.mutex";

// A new file of mode 0600 in `folderFd` under a temporary name (kLockFilePrefix, the process
// and a random number), opened with `access` (O_RDONLY or O_RDWR); its name in `name`. Fails
// (errno set) on any error but a name already taken, which is tried again with another.
UniqueFd MakeTemporaryLockFile(int folderFd, int access, std::string& name);

// The mode a lock file has in `folder`: only the folder's writers may open it, its owner
// alone, or its group too in a shared folder (whose set-group-id bit gives the file the
// folder's group). Anybody else who could hold it could stop every writer of the key.
mode_t LockFileMode(const struct stat& folder);

// Whether `file` is a lock file only the writers of `folder` can open, as LockFileMode makes
// it: a regular file of the folder's group in a shared folder, else of the folder's owner (or
// of this process's user, who made it there), that its owner, and group there, can read, and
// nobody else can open.
bool WritersOwn(const struct stat& file, const struct stat& folder);

// Makes a lock file in the open folder `folderFd` with its final mode before anybody can open
// it: a file under a temporary name gets the mode, whatever the umask, and is then put under
// `name`: linked, where none is (EEXIST: another writer made one first), or renamed over
// what is there when `replace`. Returns the made file open, or sets errno.
UniqueFd MakeLockFile(int folderFd, const char* name, bool replace);

}  // namespace brisquel::settings
