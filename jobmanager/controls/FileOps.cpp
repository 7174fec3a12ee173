/*
 * Copies, moves and renames files and folders, asking the prompter before something existing is
 * replaced. Copy and Move hand each source to Transfer, which ends as done, skipped or failed; a
 * skip is no failure. A move tries a plain rename first and falls back to copying and removing the
 * source when the target is on another file system. Problems are reported through the optional
 * error text.
 */
#include "jobmanager/controls/FileOps.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/ui/Prompter.h"

namespace brisquel::controls {
namespace fs = std::filesystem;
namespace {

// Joins texts (one allocation, and no operator+ chain for the compiler to misjudge).
std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out.append(part);
    return out;
}

// Keeps the first message only, so the caller must pass an empty string to learn of a failure.
void SetError(std::string* error, const std::string& text) {
    if (error && error->empty()) *error = text;
}

// Every entry below a folder (or the file itself) with its size, relative to the top.
bool Inventory(const fs::path& top, std::vector<std::pair<std::string, std::uintmax_t>>& entries) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder is recorded as a single entry of
    // size 0.
    if (!fs::is_directory(fs::symlink_status(top, ec))) {
        const auto size = fs::is_regular_file(fs::symlink_status(top, ec)) ? fs::file_size(top, ec) : 0;
        if (ec) return false;
        entries.emplace_back(std::string(), size);
        return true;
    }
    for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
        const auto status = it->symlink_status(ec);
        const std::uintmax_t size = fs::is_regular_file(status) ? it->file_size(ec) : 0;
        if (ec) return false;
        entries.emplace_back(it->path().lexically_relative(top).string(), size);
    }
    if (ec) return false;
    // Directory iteration has no fixed order, so both lists are sorted before SameTree can compare
    // them.
    std::sort(entries.begin(), entries.end());
    return true;
}

// Compares relative names and sizes, not contents. An inventory that fails counts as a difference,
// which keeps the source of a move.
bool SameTree(const fs::path& a, const fs::path& b) {
    std::vector<std::pair<std::string, std::uintmax_t>> left;
    std::vector<std::pair<std::string, std::uintmax_t>> right;
    return Inventory(a, left) && Inventory(b, right) && left == right;
}

}  // namespace

FileOps::FileOps(ui::Prompter* prompter)
    : prompter_(prompter), rename_([](const fs::path& from, const fs::path& to, std::error_code& error) {
          fs::rename(from, to, error);
      }) {}

// Rename appends the name to the parent path, so a slash would point into another folder.
bool FileOps::ValidNewName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Compares whole path components after links are resolved: "/a/b" is below "/a", "/ab" is not.
bool FileOps::IsSameOrBelow(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(path, ec);
    if (ec) return false;
    const fs::path b = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    auto ia = a.begin();
    for (auto ib = b.begin(); ib != b.end(); ++ib, ++ia) {
        if (ib->empty()) continue;
        if (ia == a.end() || *ia != *ib) return false;
    }
    return true;
}

bool FileOps::AskReplace(const fs::path& target) {
    // With nobody to ask the answer is no, so existing targets are left alone.
    if (!prompter_) return false;
    return prompter_->YesNo(Cat({"\"", target.string(), "\" already exists.\nDo you want to replace it?"}),
                            "Confirm Replace", ui::PromptIcon::Question);
}

FileOps::Step FileOps::Transfer(const fs::path& source, const fs::path& folder, bool move,
                                std::string* error) {
    std::error_code ec;
    // Looks at the link itself, so a link whose target is missing can still be transferred.
    const auto status = fs::symlink_status(source, ec);
    if (!fs::exists(status)) {
        SetError(error, Cat({"\"", source.string(), "\" does not exist."}));
        return Step::kFailed;
    }
    const fs::path target = folder / source.filename();
    // The source already lies in this folder: moving "/a/x" into "/a" gives the target "/a/x".
    // This must come before the replace step, which would otherwise remove the source itself.
    if (fs::exists(fs::symlink_status(target, ec)) && fs::equivalent(source, target, ec))
        return Step::kSkipped;
    if (fs::is_directory(status) && IsSameOrBelow(folder, source)) {
        SetError(error, Cat({"Cannot ", move ? "move" : "copy", " \"", source.string(), "\" into itself."}));
        return Step::kFailed;
    }
    const auto targetStatus = fs::symlink_status(target, ec);
    bool merge = false;
    if (fs::exists(targetStatus)) {
        if (fs::is_directory(targetStatus) != fs::is_directory(status)) {
            SetError(error, Cat({"\"", target.string(), "\" already exists and is of another kind."}));
            return Step::kFailed;
        }
        if (!AskReplace(target)) return Step::kSkipped;
        // An existing folder is filled rather than replaced. The rename is then not tried, files
        // of the same name are overwritten, and the final comparison is left out, since the target
        // may hold entries that the source never had.
        merge = fs::is_directory(targetStatus);
        if (!merge && !fs::remove(target, ec)) {
            SetError(error, Cat({"Cannot replace \"", target.string(), "\": ", ec.message()}));
            return Step::kFailed;
        }
    }
    if (move && !merge) {
        rename_(source, target, ec);
        if (!ec) return Step::kDone;
        // EXDEV means that source and target are on different file systems, where a rename is
        // impossible; only this error leads on to the copy.
        if (ec.value() != EXDEV) {
            SetError(error, Cat({"Cannot move \"", source.string(), "\": ", ec.message()}));
            return Step::kFailed;
        }
        ec.clear();
    }
    const auto options = fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                         (merge ? fs::copy_options::overwrite_existing : fs::copy_options::none);
    if (fs::is_directory(status)) {
        fs::create_directories(target, ec);
        if (!ec) fs::copy(source, target, options, ec);
    } else {
        fs::copy(source, target, options, ec);
    }
    if (ec) {
        SetError(error, Cat({"Cannot copy \"", source.string(), "\": ", ec.message()}));
        return Step::kFailed;
    }
    if (!move) return Step::kDone;
    // Across file systems: the source goes only once the copy holds everything it held.
    if (!merge && !SameTree(source, target)) {
        SetError(error, Cat({"The copy of \"", source.string(), "\" is incomplete; the original was kept."}));
        return Step::kFailed;
    }
    fs::remove_all(source, ec);
    if (ec) {
        SetError(error, Cat({"Cannot remove \"", source.string(), "\" after copying it: ", ec.message()}));
        return Step::kFailed;
    }
    return Step::kDone;
}

bool FileOps::Copy(std::span<const fs::path> sources, const fs::path& folder, std::string* error) {
    bool ok = true;
    // Transfer stands before "&& ok" so that it runs for the remaining sources after a failure
    // too.
    for (const fs::path& source : sources) ok = Transfer(source, folder, false, error) != Step::kFailed && ok;
    return ok;
}

bool FileOps::Move(std::span<const fs::path> sources, const fs::path& folder, std::string* error) {
    bool ok = true;
    for (const fs::path& source : sources) ok = Transfer(source, folder, true, error) != Step::kFailed && ok;
    return ok;
}

bool FileOps::MoveFolder(const fs::path& folder, const fs::path& into, std::string* error) {
    const fs::path sources[] = {folder};
    return Move(sources, into, error);
}

std::optional<fs::path> FileOps::Rename(const fs::path& path, std::string_view newName, std::string* error) {
    if (!ValidNewName(newName)) {
        SetError(error, Cat({"\"", std::string(newName), "\" is not a valid name."}));
        return std::nullopt;
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) {
        SetError(error, Cat({"\"", path.string(), "\" does not exist."}));
        return std::nullopt;
    }
    const fs::path target = path.parent_path() / std::string(newName);
    // An unchanged name succeeds without a question or any access that changes the disk.
    if (target == path) return target;
    if (fs::exists(fs::symlink_status(target, ec))) {
        // A change of case only names the same entry on some file systems.
        if (!fs::equivalent(path, target, ec) && !AskReplace(target)) return std::nullopt;
    }
    // Replaces an existing file by itself, so nothing is removed beforehand. If the user declined
    // above, the result is empty and no error text is set.
    fs::rename(path, target, ec);
    if (ec) {
        SetError(error, Cat({"Cannot rename \"", path.string(), "\": ", ec.message()}));
        return std::nullopt;
    }
    return target;
}

}  // namespace brisquel::controls
