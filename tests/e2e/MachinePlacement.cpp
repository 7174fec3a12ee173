#include "tests/e2e/MachinePlacement.h"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace brisquel::test {
namespace fs = std::filesystem;
namespace {

// The user a scheduler started by root runs its filters as, for the user's note.
std::string FilterUserName() {
    for (const char* name : {"lp", "nobody"}) {
        const passwd* user = ::getpwnam(name);
        if (user != nullptr && user->pw_uid != 0) return name;
    }
    return "of the scheduler";
}

// Copies `from` (a file, or a folder with everything below it) to `to`: folders, files and
// links; sockets and pipes mean nothing once their servers have gone.
bool CopyTree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const fs::file_status top = fs::symlink_status(from, ec);
    if (fs::is_regular_file(top)) return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (fs::is_symlink(top)) {
        fs::copy_symlink(from, to, ec);
        return !ec;
    }
    if (!fs::is_directory(top)) return !ec;
    fs::create_directories(to, ec);
    if (ec) return false;
    bool whole = true;
    for (auto it = fs::recursive_directory_iterator(from, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path target = to / it->path().lexically_relative(from);
        std::error_code failed;
        const fs::file_status status = it->symlink_status(failed);
        if (fs::is_symlink(status)) {
            fs::copy_symlink(it->path(), target, failed);
        } else if (fs::is_directory(status)) {
            fs::create_directories(target, failed);
            fs::permissions(target, status.permissions(), failed);
        } else if (fs::is_regular_file(status)) {
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, failed);
        }
        if (failed) whole = false;
    }
    return whole && !ec;
}

}  // namespace

bool InsideTemporaryFolder(const fs::path& folder) {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec || temp.empty()) return false;
    const fs::path relative = folder.lexically_relative(temp);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

fs::path ClosedToFilterUser(const fs::path& folder) {
    if (::geteuid() != 0) return {};
    for (fs::path above = folder;; above = above.parent_path()) {
        struct stat info {};
        // A folder still to be made is made passable.
        const bool missing = ::stat(above.c_str(), &info) != 0 && errno == ENOENT;
        if (!missing && (info.st_mode & S_IXOTH) == 0) return above;
        if (!above.has_relative_path()) return {};
    }
}

MachinePlacement::~MachinePlacement() {
    Return();
}

bool MachinePlacement::Place(const fs::path& asked) {
    std::error_code ec;
    asked_ = fs::absolute(asked, ec).lexically_normal();
    if (asked_.has_relative_path() && asked_.filename().empty()) asked_ = asked_.parent_path();
    // Decided before anything is made: the folders this makes are its own and passable, every
    // other keeps its owner's mode.
    const fs::path closed = ClosedToFilterUser(asked_);
    std::vector<fs::path> made;
    for (fs::path folder = asked_; folder.has_relative_path() && !fs::exists(folder, ec);
         folder = folder.parent_path())
        made.push_back(folder);
    fs::create_directories(asked_, ec);
    if (ec || !fs::is_directory(asked_)) {
        error_ = "cannot make the folder " + asked_.string() + ": " + ec.message();
        return false;
    }
    if (::geteuid() == 0) {
        for (const fs::path& folder : made)
            fs::permissions(folder, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add,
                            ec);
    }
    running_ = asked_;
    if (closed.empty()) return true;
    std::string pattern = (fs::temp_directory_path(ec) / "unit-rig.XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (ec || ::mkdtemp(name.data()) == nullptr) {
        error_ = "the filter user " + FilterUserName() + " cannot pass " + closed.string() + " to reach " +
                 asked_.string() + ", and no temporary folder could be made for the machine";
        return false;
    }
    running_ = name.data();
    // Its owner's alone, but passable: the filter user reaches what lies in it by name.
    fs::permissions(running_, fs::perms(0711), ec);
    note_ = "the filter user " + FilterUserName() + " cannot pass " + closed.string() + " to reach " +
            asked_.string() + ": the machine runs in " + running_.string() + " and moves to " +
            asked_.string() + " when it stops";
    return true;
}

bool MachinePlacement::Return() {
    if (!Elsewhere()) return true;
    bool whole = true;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(running_, ec)) {
        const fs::path target = asked_ / entry.path().filename();
        std::error_code failed;
        fs::remove_all(target, failed);
        fs::rename(entry.path(), target, failed);
        // Another file system: copied, then removed with the temporary folder.
        if (failed && !CopyTree(entry.path(), target)) whole = false;
    }
    if (ec) whole = false;
    fs::remove_all(running_, ec);
    if (!whole)
        error_ = "not everything of the machine in " + running_.string() + " reached " + asked_.string();
    running_ = asked_;
    return whole;
}

}  // namespace brisquel::test
