#include "platform/settings/HiveFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace brisquel::settings {
namespace {

// O_NONBLOCK: whatever is found in place of a folder, opening it never waits (a FIFO with no
// writer would otherwise hold the caller, and any lock it has, for good).
constexpr int kStepFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// mkdir -p of the hive's own folder, each new folder's entry made durable in its parent.
bool CreateHive(const std::filesystem::path& hive, std::string* error) {
    std::filesystem::path current;
    for (const auto& part : hive) {
        current /= part;
        if (::mkdir(current.c_str(), 0777) == 0) {
            const std::filesystem::path parent = current.parent_path().empty() ? "." : current.parent_path();
            UniqueFd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (parentFd.valid()) ::fsync(parentFd.get());
        } else if (errno != EEXIST) {
            SetError(error, Describe("cannot create the folder", current, errno));
            return false;
        }
    }
    return true;
}

// Makes the folder `name` inside `parentFd` unless it is there. A new folder inside a shared
// folder gets the parent's group rights, set-group-id and sticky bits: a member of the group
// may replace only his own files in it (the values file is the group's account's), and
// nobody but root and the folder's owner may move it or what is in it.
bool CreateStep(int parentFd, const std::string& name, const std::filesystem::path& path,
                std::string* error) {
    if (::mkdirat(parentFd, name.c_str(), 0777) != 0) {
        if (errno == EEXIST) return true;
        SetError(error, Describe("cannot create the folder", path, errno));
        return false;
    }
    struct stat parentInfo {};
    if (::fstat(parentFd, &parentInfo) == 0 && SharedFolder(parentInfo)) {
        UniqueFd made(::openat(parentFd, name.c_str(), kStepFlags));
        struct stat madeInfo {};
        if (made.valid() && ::fchmod(made.get(), parentInfo.st_mode & 03775) == 0 &&
            ::fstat(made.get(), &madeInfo) == 0 && (madeInfo.st_mode & S_ISGID) == 0) {
            // The kernel clears the bit for a writer outside the folder's group that may not
            // keep it (no CAP_FSETID): the keys below stay this writer's alone.
            const std::string text = "brisquel settings: warning: " + path.string() +
                                     ": made without its set-group-id bit; its group cannot write the keys "
                                     "made below it\n";
            std::fwrite(text.data(), 1, text.size(), stderr);
        }
    }
    ::fsync(parentFd);
    return true;
}

// A key folder that root's writer passes inside a shared folder is made root's and sticky, as
// a new one of root's is: one an earlier version made has no sticky bit (the group could
// rename over root's files), and one the group's account made could be moved away and a link
// put in its place. Folders that are not shared themselves (the programs' keys) are left.
void MendSharedStep(int parentFd, int folderFd) {
    struct stat parent {};
    struct stat folder {};
    if (::fstat(parentFd, &parent) != 0 || !SharedFolder(parent) || ::fstat(folderFd, &folder) != 0 ||
        !SharedFolder(folder) || folder.st_gid != parent.st_gid)
        return;
    if (folder.st_uid != 0 && ::fchown(folderFd, 0, folder.st_gid) != 0) return;
    if (folder.st_uid != 0 || (folder.st_mode & S_ISVTX) == 0)
        ::fchmod(folderFd, (folder.st_mode & 07777) | S_ISVTX | S_ISGID);
}

}  // namespace

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

std::string Describe(std::string_view what, const std::filesystem::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + std::system_category().message(err);
}

bool SharedFolder(const struct stat& folder) {
    return S_ISDIR(folder.st_mode) && (folder.st_mode & S_ISGID) != 0;
}

std::optional<uid_t> GroupAccount(gid_t group) {
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct group entry {};
    struct group* found = nullptr;
    while (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr) return std::nullopt;
    const std::string name = found->gr_name;
    struct passwd user {};
    struct passwd* account = nullptr;
    while (::getpwnam_r(name.c_str(), &user, buffer.data(), buffer.size(), &account) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (account == nullptr || account->pw_gid != group) return std::nullopt;
    return account->pw_uid;
}

bool GiveToGroupAccount(int fd, const struct stat& folder) {
    if (::geteuid() != 0 || !SharedFolder(folder)) return true;
    const auto account = GroupAccount(folder.st_gid);
    return !account || ::fchown(fd, *account, folder.st_gid) == 0;
}

UniqueFd OpenHiveFolder(const std::filesystem::path& hive, std::span<const std::string> steps, bool create,
                        FolderStatus* status, std::string* error) {
    *status = FolderStatus::Failed;
    if (create && !CreateHive(hive, error)) return {};
    UniqueFd fd(::open(hive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT && !create) {
            *status = FolderStatus::Missing;
        } else {
            // Creating: something else (a file) holds the hive folder's place.
            SetError(error,
                     Describe(create ? "cannot create the folder" : "cannot open the folder", hive, errno));
        }
        return {};
    }
    std::filesystem::path path = hive;
    for (const std::string& step : steps) {
        path /= step;
        if (create && !CreateStep(fd.get(), step, path, error)) return {};
        UniqueFd next(::openat(fd.get(), step.c_str(), kStepFlags));
        if (!next.valid()) {
            const int err = errno;
            if (err == ELOOP || err == ENOTDIR) {
                *status = FolderStatus::Refused;
                SetError(error, path.string() + " is a symbolic link or not a folder; refused");
            } else if (err == ENOENT) {
                // Also when creating: the folder just made was removed at once by someone else.
                *status = FolderStatus::Missing;
                SetError(error, Describe("cannot open the folder", path, err));
            } else {
                SetError(error, Describe("cannot open the folder", path, err));
            }
            return {};
        }
        if (create && ::geteuid() == 0) MendSharedStep(fd.get(), next.get());
        fd = std::move(next);
    }
    *status = FolderStatus::Opened;
    return fd;
}

std::vector<FolderEntry> ListFolder(int folderFd) {
    std::vector<FolderEntry> entries;
    // fdopendir takes the descriptor it is given; the caller keeps its own.
    const int own = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return entries;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(own), ::closedir);
    if (dir == nullptr) {
        ::close(own);
        return entries;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            folder =
                ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        entries.push_back({name, folder});
    }
    return entries;
}

bool RemoveTree(int parentFd, const std::string& name, std::string* error) {
    UniqueFd folder(::openat(parentFd, name.c_str(), kStepFlags));
    if (!folder.valid()) {
        if (errno == ENOENT) return true;
        if (errno != ELOOP && errno != ENOTDIR) {
            SetError(error, "cannot open " + name + ": " + std::system_category().message(errno));
            return false;
        }
        if (::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT) return true;
        SetError(error, "cannot remove " + name + ": " + std::system_category().message(errno));
        return false;
    }
    // A writer that opened the folder before it was moved here may still put a file in it
    // (one, which it takes back itself when it sees the folder moved): what comes in while
    // the folder is emptied is removed in another round.
    constexpr int kRounds = 16;
    bool ok = true;
    for (int round = 0; round < kRounds; ++round) {
        for (const FolderEntry& entry : ListFolder(folder.get())) {
            if (entry.folder) {
                ok = RemoveTree(folder.get(), entry.name, error) && ok;
            } else if (::unlinkat(folder.get(), entry.name.c_str(), 0) != 0 && errno != ENOENT) {
                SetError(error, "cannot remove " + entry.name + ": " + std::system_category().message(errno));
                ok = false;
            }
        }
        if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return ok;
        if (errno != ENOTEMPTY && errno != EEXIST) break;
    }
    SetError(error, "cannot remove " + name + ": " + std::system_category().message(errno));
    return false;
}

}  // namespace brisquel::settings
