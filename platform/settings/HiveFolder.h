#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/UniqueFd.h"

namespace brisquel::settings {

// The folders of a hive, reached without following symbolic links. Parts of the machine hive
// are shared with a group (the spooler's filter user writes the printers' keys), so a member
// of that group can put a link, a FIFO or a file where a key's folder is expected; a writer
// running as root must then refuse rather than write where the link points. The hive's own
// folder is configuration and is opened as named; every step below it is opened with
// openat(O_NOFOLLOW | O_DIRECTORY) relative to the step above.
enum class FolderStatus {
    Opened,
    Missing,  // a step does not exist (only when not creating)
    Refused,  // a step is a symbolic link or not a folder
    Failed,   // any other error (permission, I/O)
};

// Opens the folder `steps` below `hive` (the hive's folder itself when `steps` is empty).
// With `create`, missing steps are made first (the hive's folder too); a folder made inside
// a set-group-id folder takes that folder's group rights and set-group-id bit, so the keys
// made below a shared folder stay the group's to write whatever the writer's umask. The
// result is valid only with Opened; otherwise `error` (when given) says why.
UniqueFd OpenHiveFolder(const std::filesystem::path& hive, std::span<const std::string> steps, bool create,
                        FolderStatus* status, std::string* error);

// Puts `text` into `error` when the caller asked for the reason.
void SetError(std::string* error, std::string text);

// "<what> <path>: <the system's text for err>".
std::string Describe(std::string_view what, const std::filesystem::path& path, int err);

// A folder shared with a group (set-group-id, as the installed machine hive's printer keys
// are): the keys made and the values written in it stay the group's to write and readable by
// everybody, as the rest of the hive is.
bool SharedFolder(const struct stat& folder);

// The account that writes the keys of a folder shared with `group`: the user of the group's
// name whose own group it is (the spooler's user `lp` of its group `lp`); nullopt when there
// is none. Root gives the values files it writes in a shared folder to it, so that the
// group's account can go on replacing them in a sticky folder after root wrote them.
std::optional<uid_t> GroupAccount(gid_t group);

// A values file root writes in the shared folder `folder` goes to the group's account and
// the folder's group before it is put in place: root leaves no values file of its own there
// for the group to rename over, nor one the group's account could not replace. Nothing for
// anybody else, or outside shared folders. False when the file could not be given.
bool GiveToGroupAccount(int fd, const struct stat& folder);

struct FolderEntry {
    std::string name;
    bool folder = false;  // a real folder; a link to one is not
};

// The entries of the open folder `folderFd` except "." and "..", unsorted.
std::vector<FolderEntry> ListFolder(int folderFd);

// Removes `name` inside the open folder `parentFd` with everything below it. Links are
// removed, never followed. False, with the reason, when something could not be removed.
bool RemoveTree(int parentFd, const std::string& name, std::string* error);

}  // namespace brisquel::settings
