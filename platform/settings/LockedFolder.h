#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/settings/UniqueFd.h"

namespace brisquel::settings {

// An exclusive flock on one folder, held from a successful Open() to destruction, and the
// atomic replacement of files inside it. The lock is advisory: it orders the store's own
// writers (threads or processes); readers need none because files are only ever renamed
// into place.
class LockedFolder {
public:
    enum class OpenResult { Locked, Missing, Failed };

    // Opens and locks the folder `steps` below `hive` (OpenHiveFolder: no step is a link),
    // creating it and its parents first when `create`. Retries when the folder was moved away
    // or removed while waiting for the lock, so the locked folder is the one at that place
    // when this returns Locked. Missing only without `create`. A step that is a symbolic link
    // or not a folder fails at once, creating nothing below it.
    OpenResult Open(const std::filesystem::path& hive, std::span<const std::string> steps, bool create,
                    std::string* error);

    int fd() const { return fd_.get(); }
    const std::filesystem::path& folder() const { return folder_; }

    // Replaces `fileName` in the locked folder with `contents`: a temporary file in the same
    // folder, fsync, rename, fsync of the folder. The old file stays whole until the rename.
    // Temporary files left by writers killed earlier are removed first.
    bool Replace(std::string_view fileName, std::string_view contents, std::string* error);

private:
    std::filesystem::path folder_;
    UniqueFd fd_;
};

}  // namespace brisquel::settings
