#include "platform/settings/Key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

#include "common/Paths.h"
#include "platform/settings/HiveFolder.h"
#include "platform/settings/KeyFile.h"
#include "platform/settings/LockedFolder.h"
#include "platform/settings/UniqueFd.h"

namespace brisquel::settings {
namespace {

// A key holds a handful of values; a file past this size is not one of ours. It is refused
// unread: its owner may be another account than the reader, root among them.
constexpr std::size_t kMaxKeyFileBytes = 1u << 20;

// The damaged lines of one read warned about one by one; the rest are counted in one line.
constexpr std::size_t kWarnedLines = 10;

void Warn(const std::filesystem::path& file, std::size_t line, std::string_view reason) {
    std::string text = "brisquel settings: warning: " + file.string();
    if (line > 0) {
        text += ':';
        text += std::to_string(line);
    }
    text += ": ";
    text += reason;
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

bool ValidComponent(std::string_view c) {
    return !c.empty() && c != "." && c != ".." && c.find('/') == c.npos && c.find('\0') == c.npos;
}

enum class ReadStatus { Ok, Missing, Unreadable };

// Reads the values file inside the open key folder `folderFd` (`file` names it in messages).
// Damaged lines are warned about and skipped; a file that cannot be read at all is Unreadable
// with the reason in `error`. A link, FIFO or device in its place is refused without waiting.
// `info`, when given, gets the status of the file read.
ReadStatus ReadValues(int folderFd, const std::filesystem::path& file, Values* values, std::string* error,
                      struct stat* info = nullptr) {
    values->clear();
    const std::string name(keyfile::kValuesFileName);
    UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) {
        if (errno == ENOENT) return ReadStatus::Missing;
        if (errno == ELOOP) {
            *error = file.string() + " is a symbolic link; refused";
        } else {
            *error = "cannot open " + file.string() + ": " + std::system_category().message(errno);
        }
        return ReadStatus::Unreadable;
    }
    struct stat own {};
    if (info == nullptr) info = &own;
    if (::fstat(fd.get(), info) != 0 || !S_ISREG(info->st_mode)) {
        *error = file.string() + " is not a regular file";
        return ReadStatus::Unreadable;
    }
    const auto tooLarge = [&] {
        *error = file.string() + " is larger than " + std::to_string(kMaxKeyFileBytes) + " bytes";
        return ReadStatus::Unreadable;
    };
    if (static_cast<std::uintmax_t>(info->st_size) > kMaxKeyFileBytes) return tooLarge();
    // One byte past the bound tells a file that grew while read; nothing more is read.
    std::string text;
    char buffer[65536];
    while (text.size() <= kMaxKeyFileBytes) {
        const std::size_t want = std::min(sizeof buffer, kMaxKeyFileBytes + 1 - text.size());
        ssize_t n = ::read(fd.get(), buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = "cannot read " + file.string() + ": " + std::system_category().message(errno);
            return ReadStatus::Unreadable;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (text.size() > kMaxKeyFileBytes) return tooLarge();
    IniProblems problems(kWarnedLines);
    *values = keyfile::Parse(text, &problems);
    for (const auto& p : problems.kept) Warn(file, p.line, p.reason + "; ignored");
    if (problems.more > 0) Warn(file, 0, std::to_string(problems.more) + " more damaged lines; ignored");
    return ReadStatus::Ok;
}

std::string CheckValue(const std::string& name, const Value& value) {
    if (name.find('\0') != std::string::npos) return "a value name cannot hold a NUL byte";
    if (const auto* s = std::get_if<std::string>(&value); s != nullptr && s->find('\0') != std::string::npos)
        return "the string value \"" + name + "\" holds a NUL byte";
    return {};
}

std::string InvalidPathMessage(const std::string& path) {
    return "invalid settings key path \"" + path +
           "\": components must be non-empty, not \".\" or \"..\", without '/' or NUL";
}

// Says how long the writer really waited, as measured: a lock that others churn can hold a
// writer longer than one holder's bound.
std::string LockedMessage(const std::string& path, std::chrono::steady_clock::duration waited) {
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() / 100;
    return "the settings key \"" + path + "\" is locked by another writer; gave up after waiting " +
           std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s for its lock";
}

// Why a values file that could be read is not as its writers leave it, or empty: a file of
// another owner than the folder's, root, this writer or (in a shared folder) the group's
// account, a set-id, sticky or execute bit, and
// in a shared folder another group or a write bit for everybody. Its writers never make such
// a file; somebody else put it there.
std::string Unsound(const struct stat& file, const struct stat& folder) {
    if (file.st_uid != folder.st_uid && file.st_uid != 0 && file.st_uid != ::geteuid() &&
        !(SharedFolder(folder) && GroupAccount(folder.st_gid) == file.st_uid))
        return "belongs to uid " + std::to_string(file.st_uid);
    if ((file.st_mode & (S_ISUID | S_ISGID | S_ISVTX | S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return "has a set-id or execute bit";
    if (SharedFolder(folder) && (file.st_gid != folder.st_gid || (file.st_mode & S_IWOTH) != 0))
        return "is not its folder's group's alone to write";
    return {};
}

// Root's writer moves what stands in place of a key's values file out of the way, under a
// name no reader looks at (it holds a backslash, and is no temporary file a writer removes),
// so that the key can be written again and what was there is kept for whoever looks. `why`
// names the file and what is wrong with it.
bool SetAside(int folderFd, const std::filesystem::path& file, const std::string& why, std::string* error) {
    std::random_device random;
    const std::string name(keyfile::kValuesFileName);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside =
            name + ".refused-" + std::to_string(::getpid()) + "-" + std::to_string(random());
        if (::renameat2(folderFd, name.c_str(), folderFd, aside.c_str(), RENAME_NOREPLACE) == 0) {
            const std::string text = "brisquel settings: warning: " + why +
                                     (why.ends_with("refused") ? "" : "; refused") + ", set aside as " +
                                     aside + "; the key is written anew\n";
            std::fwrite(text.data(), 1, text.size(), stderr);
            return true;
        }
        if (errno != EEXIST) break;
    }
    SetError(error, Describe("cannot set aside", file, errno) + " (" + why + ")");
    return false;
}

// A write that failed for a reason of the file system (a full disk, a folder that cannot be
// made) says which key it was for, as the path of a file deep below the hive may not.
bool WriteFailed(std::string* error, const std::string& path) {
    if (error != nullptr) *error = "cannot write the settings key \"" + path + "\": " + *error;
    return false;
}

}  // namespace

Key::Key(Hive hive, std::string_view path) : hive_(hive), path_(path) {
    std::filesystem::path hiveFolder =
        hive == Hive::Machine ? paths::MachineHiveFolder() : paths::UserHiveFolder();
    std::filesystem::path folder = hiveFolder;
    std::vector<std::string> steps;
    if (!path.empty()) {
        for (;;) {
            std::size_t sep = path.find('\\');
            std::string_view component = path.substr(0, sep);
            if (!ValidComponent(component)) return;
            steps.emplace_back(component);
            folder /= steps.back();
            if (sep == path.npos) break;
            path.remove_prefix(sep + 1);
        }
    }
    hiveFolder_ = std::move(hiveFolder);
    steps_ = std::move(steps);
    folder_ = std::move(folder);
    valid_ = true;
}

Values Key::GetAll() const {
    Values values;
    if (!valid_) return values;
    std::string error;
    FolderStatus status = FolderStatus::Failed;
    UniqueFd folder = OpenHiveFolder(hiveFolder_, steps_, false, &status, &error);
    if (status == FolderStatus::Refused) Warn(folder_, 0, error + "; read as no values");
    if (status != FolderStatus::Opened) return values;
    const std::filesystem::path file = folder_ / std::string(keyfile::kValuesFileName);
    if (ReadValues(folder.get(), file, &values, &error) == ReadStatus::Unreadable)
        Warn(file, 0, error + "; read as no values");
    return values;
}

std::optional<Value> Key::Get(std::string_view name) const {
    Values values = GetAll();
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return std::move(it->second);
}

namespace {
template <typename T>
std::optional<T> As(std::optional<Value> value) {
    if (!value) return std::nullopt;
    if (auto* v = std::get_if<T>(&*value)) return std::move(*v);
    return std::nullopt;
}
}  // namespace

std::optional<std::uint32_t> Key::GetDword(std::string_view name) const {
    return As<std::uint32_t>(Get(name));
}

std::optional<std::string> Key::GetString(std::string_view name) const {
    return As<std::string>(Get(name));
}

std::optional<std::vector<std::uint8_t>> Key::GetBinary(std::string_view name) const {
    return As<std::vector<std::uint8_t>>(Get(name));
}

bool Key::Set(std::string_view name, const Value& value, std::string* error) {
    std::string key(name);
    if (std::string problem = CheckValue(key, value); !problem.empty()) {
        SetError(error, std::move(problem));
        return false;
    }
    return Update([&](Values& values) { values[key] = value; }, error);
}

bool Key::SetDword(std::string_view name, std::uint32_t value, std::string* error) {
    return Set(name, Value(value), error);
}

bool Key::SetString(std::string_view name, std::string_view value, std::string* error) {
    return Set(name, Value(std::string(value)), error);
}

bool Key::SetBinary(std::string_view name, std::span<const std::uint8_t> value, std::string* error) {
    return Set(name, Value(std::vector<std::uint8_t>(value.begin(), value.end())), error);
}

bool Key::DeleteValue(std::string_view name, std::string* error) {
    if (name.find('\0') != name.npos) {
        SetError(error, "a value name cannot hold a NUL byte");
        return false;
    }
    return Update([&](Values& values) { values.erase(std::string(name)); }, error);
}

bool Key::Update(const std::function<void(Values&)>& change, std::string* error) {
    if (!valid_) {
        SetError(error, InvalidPathMessage(path_));
        return false;
    }
    LockedFolder lock;
    switch (OpenLocked(lock, true, error)) {
        case LockedFolder::OpenResult::Locked:
            break;
        case LockedFolder::OpenResult::Busy:
            SetError(error, LockedMessage(path_, lock.waited()));
            return false;
        case LockedFolder::OpenResult::Missing:
        case LockedFolder::OpenResult::Failed:
            return WriteFailed(error, path_);
    }

    Values before;
    std::string readError;
    struct stat fileInfo {};
    struct stat folderInfo {};
    const std::filesystem::path file = folder_ / std::string(keyfile::kValuesFileName);
    const ReadStatus read = ReadValues(lock.fd(), file, &before, &readError, &fileInfo);
    std::string unsound = readError;
    if (read == ReadStatus::Ok && ::fstat(lock.fd(), &folderInfo) == 0)
        unsound = Unsound(fileInfo, folderInfo);
    if (read == ReadStatus::Unreadable || !unsound.empty()) {
        if (::geteuid() == 0) {
            // Root's writers mend the key: nothing another account planted stays in its way, nor
            // is read, nor lends its mode to what root writes.
            if (!SetAside(lock.fd(), file, read == ReadStatus::Ok ? file.string() + " " + unsound : unsound,
                          error))
                return WriteFailed(error, path_);
            before.clear();
        } else if (read == ReadStatus::Unreadable) {
            // Writing now would replace values we could not read.
            SetError(error, readError);
            return false;
        }
    }
    Values after = before;
    change(after);
    if (after == before) return true;
    for (const auto& [name, value] : after) {
        if (std::string problem = CheckValue(name, value); !problem.empty()) {
            SetError(error, std::move(problem));
            return false;
        }
    }
    std::string text = keyfile::Format(after);
    if (text.size() > kMaxKeyFileBytes) {
        SetError(error, "the values of settings key \"" + path_ + "\" would exceed " +
                            std::to_string(kMaxKeyFileBytes) + " bytes");
        return false;
    }
    return lock.Replace(keyfile::kValuesFileName, text, error) || WriteFailed(error, path_);
}

LockedFolder::OpenResult Key::OpenLocked(LockedFolder& lock, bool create, std::string* error) const {
    if (!lockBudget_) return lock.Open(hiveFolder_, steps_, create, error);
    const std::chrono::milliseconds left = lockBudget_->Left();
    const LockedFolder::OpenResult result =
        lock.Open(hiveFolder_, steps_, create, error, std::min(LockedFolder::kLockWait, left), left);
    lockBudget_->Spend(lock.waited());
    return result;
}

bool Key::HasSoundValues() const {
    if (!valid_) return false;
    FolderStatus status = FolderStatus::Failed;
    UniqueFd folder = OpenHiveFolder(hiveFolder_, steps_, false, &status, nullptr);
    if (status != FolderStatus::Opened) return false;
    Values values;
    std::string error;
    struct stat fileInfo {};
    struct stat folderInfo {};
    return ReadValues(folder.get(), folder_ / std::string(keyfile::kValuesFileName), &values, &error,
                      &fileInfo) == ReadStatus::Ok &&
           ::fstat(folder.get(), &folderInfo) == 0 && Unsound(fileInfo, folderInfo).empty();
}

bool Key::Exists() const {
    if (!valid_) return false;
    FolderStatus status = FolderStatus::Failed;
    OpenHiveFolder(hiveFolder_, steps_, false, &status, nullptr);
    return status == FolderStatus::Opened;
}

bool Key::Remove(std::string* error) {
    if (!valid_) {
        SetError(error, InvalidPathMessage(path_));
        return false;
    }
    if (path_.empty()) {
        SetError(error, "the root key of a settings hive cannot be removed");
        return false;
    }
    LockedFolder lock;
    switch (OpenLocked(lock, false, error)) {
        case LockedFolder::OpenResult::Missing:
            return true;
        case LockedFolder::OpenResult::Busy:
            SetError(error, LockedMessage(path_, lock.waited()));
            return false;
        case LockedFolder::OpenResult::Failed:
            return false;
        case LockedFolder::OpenResult::Locked:
            break;
    }
    FolderStatus status = FolderStatus::Failed;
    UniqueFd parent =
        OpenHiveFolder(hiveFolder_, std::span(steps_).first(steps_.size() - 1), false, &status, error);
    if (status == FolderStatus::Missing) return true;  // a parent key was removed meanwhile
    if (status != FolderStatus::Opened) return false;
    // Move the whole tree out of sight in one rename, so nobody sees a half-removed key,
    // then delete it at leisure. The name holds a backslash, so it is never a key.
    std::random_device random;
    std::string doomed;
    int err = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        doomed = "\\removed-" + std::to_string(::getpid()) + "-" + std::to_string(random());
        if (::renameat(parent.get(), steps_.back().c_str(), parent.get(), doomed.c_str()) == 0) {
            err = 0;
            break;
        }
        err = errno;
        if (err != EEXIST && err != ENOTEMPTY) break;
    }
    if (err == ENOENT) return true;
    if (err != 0) {
        SetError(error, "cannot remove " + folder_.string() + ": " + std::system_category().message(err));
        return false;
    }
    ::fsync(parent.get());
    std::string why;
    if (!RemoveTree(parent.get(), doomed, &why))
        Warn(folder_.parent_path() / doomed, 0, "left behind after removing the key: " + why);
    return true;
}

std::vector<std::string> Key::SubKeyNames() const {
    std::vector<std::string> names;
    if (!valid_) return names;
    FolderStatus status = FolderStatus::Failed;
    UniqueFd folder = OpenHiveFolder(hiveFolder_, steps_, false, &status, nullptr);
    if (status != FolderStatus::Opened) return names;
    for (FolderEntry& entry : ListFolder(folder.get())) {
        // Our own files and folders in transit hold a backslash; keys never do.
        if (entry.folder && entry.name.find('\\') == std::string::npos)
            names.push_back(std::move(entry.name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace brisquel::settings
