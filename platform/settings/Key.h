#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/LockBudget.h"
#include "platform/settings/LockedFolder.h"
#include "platform/settings/Value.h"

namespace brisquel::settings {

// One key of a settings hive, named by a backslash-separated path such as
// "Software\\Torvane\\OFN1" (the empty path is the hive's root key). Each key is a folder
// below the hive folder (one folder per path component) holding one INI-style file with
// the key's values; sub-keys are sub-folders.
//
// Contract:
// - A Key is a name, not an open handle: every call re-reads the file, so a value written
//   by another process is seen at once. Nothing is cached.
// - Reads take no lock: writes replace the file atomically, so a reader sees either the old
//   or the new file, never a mix.
// - Every write (Set*, DeleteValue, Update, Remove) takes the key's lock (an exclusive flock
//   on the lock file inside the key's folder, openable only by the folder's writers, waited
//   for in turn; see LockedFolder), writes a temporary file in the
//   same folder, fsyncs it, renames it over the old file and fsyncs the folder. A writer
//   killed at any point leaves the previous file and lets go of the lock. Writers wait in
//   turn while the lock changes hands; once one holder kept it for LockedFolder::kLockWait (or
//   after ten times that in all, or once the key's LockBudget is spent) the write fails with an
//   error that names the key, says it is locked and how long the writer waited. The wait takes
//   no signal and leaves nothing behind.
// - Update() is one locked read-modify-write: concurrent Update() calls from any number of
//   threads or processes never lose a change.
// - Writes create the key (and its parents) when missing. Reads of a missing key or value
//   give nothing; they never create anything.
// - A damaged key file (or damaged line of it) reads as missing values; a warning naming the
//   file and line goes to stderr, for the first 10 damaged lines of a read, then one line
//   with the count of the rest. Nothing crashes on bad bytes. The next write keeps the
//   values that could be read and drops the damaged lines. A values file that cannot be
//   read at all (not a file, no permission, over 1 MiB) is never overwritten: writes fail.
//   A file over 1 MiB is refused by its size, unread (and no more than 1 MiB and a byte of
//   one that grows meanwhile is read), so a read costs bounded time and memory whatever the
//   file holds; a write whose values would exceed 1 MiB fails.
// - No symbolic link is followed and nothing but a regular file is opened below the hive's
//   folder: a key folder (or one above it) that is a link or not a folder, and a values file
//   that is a link, a FIFO or a device, make writes fail at once with nothing created (but
//   root's, below), and read as missing values (with a warning). Parts of the machine hive are writable by
//   the spooler's filter user, and root writes there too. A writer running as root mends what stands in the
//   values file's place: a link, a FIFO, a device, a folder, a file it cannot read or over 1 MiB, or a file
//   not as the key's writers leave it (of another owner than the folder's, root, the writer or the group's
//   account; with a set-id, sticky or execute bit; in a shared folder of another group or writable by
//   everybody) is set aside under "\values.ini.refused-..." (a warning names it) and the key is written anew
//   with its own mode, without the refused values. Key folders below a shared folder are sticky and root's
//   (root's writer makes them so): nobody else moves them, and a member of the group replaces only his own
//   files there. Root gives the values files it writes there to the group's account (GroupAccount), so no key
//   folder holds a file of root's that the group could rename over, and the group's account goes on writing
//   the key after root.
// - Path components that are empty, ".", "..", or contain '/' or NUL are refused: Valid()
//   is false, reads give nothing and writes fail with an error. Value names may hold any
//   byte but NUL (spaces, backslashes, '=' ...; "" is the key's default value); a name or a
//   string value with NUL is refused.
// - Errors: writes return false and, when `error` is given, store a message a user can act on.
// - Thread safety: a Key has no mutable state; any number of threads may use Keys at once.
class Key {
public:
    Key(Hive hive, std::string_view path);

    Hive hive() const { return hive_; }
    const std::string& path() const { return path_; }
    // The key's folder (empty when !Valid()).
    const std::filesystem::path& folder() const { return folder_; }

    bool Valid() const { return valid_; }

    std::optional<Value> Get(std::string_view name) const;
    // nullopt when the value is missing or has another type.
    std::optional<std::uint32_t> GetDword(std::string_view name) const;
    std::optional<std::string> GetString(std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> GetBinary(std::string_view name) const;
    Values GetAll() const;

    bool Set(std::string_view name, const Value& value, std::string* error = nullptr);
    bool SetDword(std::string_view name, std::uint32_t value, std::string* error = nullptr);
    bool SetString(std::string_view name, std::string_view value, std::string* error = nullptr);
    bool SetBinary(std::string_view name, std::span<const std::uint8_t> value, std::string* error = nullptr);
    // Succeeds when the value is gone afterwards (also when it was not there).
    bool DeleteValue(std::string_view name, std::string* error = nullptr);

    // Reads the key's values, lets `change` edit them and writes the result, all under the
    // key's lock. `change` runs exactly once on success; it must not use this key's writes
    // (that would wait for the lock it holds). Fails, writing nothing, when a name or string
    // holds NUL. Nothing is written when `change` leaves the values as they were.
    bool Update(const std::function<void(Values&)>& change, std::string* error = nullptr);

    // The waits of this key's writes for its lock are charged to `budget` (shared with other
    // keys and their copies): each waits at most what is left of it, and one whose budget is
    // spent tries the lock once. For a program on the path of a print, the spooler's filter.
    void UseLockBudget(std::shared_ptr<LockBudget> budget) { lockBudget_ = std::move(budget); }

    // True when the key's folder exists (a key may exist without values).
    bool Exists() const;
    // True when the key's values file is there and is a regular file as its writers leave it
    // (what a root writer would not set aside).
    bool HasSoundValues() const;
    // Removes the key with its values and all its sub-keys; succeeds when the key is gone
    // afterwards. The hive's root key cannot be removed.
    bool Remove(std::string* error = nullptr);
    // Names of the direct sub-keys, sorted.
    std::vector<std::string> SubKeyNames() const;

private:
    LockedFolder::OpenResult OpenLocked(LockedFolder& lock, bool create, std::string* error) const;

    Hive hive_;
    std::string path_;
    std::filesystem::path hiveFolder_;
    std::vector<std::string> steps_;  // the path's components, each one folder below the hive's
    std::filesystem::path folder_;
    bool valid_ = false;
    std::shared_ptr<LockBudget> lockBudget_;
};

}  // namespace brisquel::settings
