#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/settings/UniqueFd.h"

namespace brisquel::settings {

// One folder locked for writing, held from a successful Open() to destruction, and the atomic
// replacement of files inside it. The lock is an exclusive flock on the folder's lock file,
// for which writers wait in turn in a queue of byte-range locks on the same file (LockWait,
// LockQueue); all of it is the kernel's and goes with the descriptor. Only the folder's
// writers can open the lock file: a folder that everybody can read (a printer's key) could
// otherwise be locked by anybody. It is advisory: it orders the store's own writers (threads
// or processes); readers need none because files are only ever renamed into place.
class LockedFolder {
public:
    enum class OpenResult { Locked, Missing, Busy, Failed };

    // The lock file inside each locked folder. It holds a backslash, which no key path
    // component can, so it never collides with a sub-key's folder.
    static constexpr const char* kLockFileName = "\\lock";

    // How long a writer waits for a holder to let go (see LockWait): a writer holds the lock
    // only while it replaces one small file.
    static constexpr std::chrono::milliseconds kLockWait{3000};

    // Opens and locks the folder `steps` below `hive` (OpenHiveFolder: no step is a link),
    // creating it and its parents first when `create`. Retries when the folder was moved away
    // or removed while waiting for the lock, so the locked folder is the one at that place
    // when this returns Locked. Missing only without `create`. Busy when the lock did not
    // change hands for `wait`, or after `most` in all (ten times `wait` when not given;
    // LockWait). A step that is a
    // symbolic link or not a folder, and a lock file that is a link or not a file,
    // fail at once, creating nothing below it (root's writer replaces such a lock file); a lock
    // file that somebody else could open (or its writers could not) is replaced.
    OpenResult Open(const std::filesystem::path& hive, std::span<const std::string> steps, bool create,
                    std::string* error, std::chrono::milliseconds wait = kLockWait,
                    std::optional<std::chrono::milliseconds> most = std::nullopt);

    // How long the last Open() took, the wait for the lock included: what a message about a
    // busy key says, and what a LockBudget is charged.
    std::chrono::steady_clock::duration waited() const { return waited_; }

    int fd() const { return fd_.get(); }
    const std::filesystem::path& folder() const { return folder_; }

    // Replaces `fileName` in the locked folder with `contents`: a temporary file in the same
    // folder, fsync, rename, fsync of the folder. The old file stays whole until the rename.
    // Temporary files left by writers killed earlier are removed first.
    bool Replace(std::string_view fileName, std::string_view contents, std::string* error);

private:
    OpenResult TryOpen(const std::filesystem::path& hive, std::span<const std::string> steps, bool create,
                       std::string* error, std::chrono::milliseconds wait, std::chrono::milliseconds most);

    std::filesystem::path folder_;
    UniqueFd fd_;
    UniqueFd lock_;
    std::chrono::steady_clock::duration waited_{};
};

}  // namespace brisquel::settings
