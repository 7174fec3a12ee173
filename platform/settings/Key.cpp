#include "platform/settings/Key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// A key holds a handful of values; a file past this size is not one of ours, and reading
// it whole could exhaust memory.
constexpr std::size_t kMaxKeyFileBytes = 64u << 20;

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
ReadStatus ReadValues(int folderFd, const std::filesystem::path& file, Values* values, std::string* error) {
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
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = file.string() + " is not a regular file";
        return ReadStatus::Unreadable;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = "cannot read " + file.string() + ": " + std::system_category().message(errno);
            return ReadStatus::Unreadable;
        }
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > kMaxKeyFileBytes) {
            *error = file.string() + " is larger than " + std::to_string(kMaxKeyFileBytes) + " bytes";
            return ReadStatus::Unreadable;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::vector<IniProblem> problems;
    *values = keyfile::Parse(text, &problems);
    for (const auto& p : problems) Warn(file, p.line, p.reason + "; ignored");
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

std::string LockedMessage(const std::string& path) {
    return "the settings key \"" + path +
           "\" is locked by another writer; gave up after it kept the lock for " +
           std::to_string(LockedFolder::kLockWait.count() / 1000) + " s";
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
    switch (lock.Open(hiveFolder_, steps_, true, error)) {
        case LockedFolder::OpenResult::Locked:
            break;
        case LockedFolder::OpenResult::Busy:
            SetError(error, LockedMessage(path_));
            return false;
        case LockedFolder::OpenResult::Missing:
        case LockedFolder::OpenResult::Failed:
            return WriteFailed(error, path_);
    }

    Values before;
    std::string readError;
    if (ReadValues(lock.fd(), folder_ / std::string(keyfile::kValuesFileName), &before, &readError) ==
        ReadStatus::Unreadable) {
        // Writing now would replace values we could not read.
        SetError(error, readError);
        return false;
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
    switch (lock.Open(hiveFolder_, steps_, false, error)) {
        case LockedFolder::OpenResult::Missing:
            return true;
        case LockedFolder::OpenResult::Busy:
            SetError(error, LockedMessage(path_));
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
