#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brisquel::ui {
class Prompter;
}

namespace brisquel::controls {

// The file operations behind the shell views' drops, renames, folder moves and Send To.
// Nothing is overwritten without asking the prompter (without one, nothing is overwritten);
// a folder is never copied or moved into itself or below itself; a source that is already
// its own destination is skipped; a move to another file system copies, checks the copy and
// only then deletes the source. Each call returns false with a reason in `error` when an
// item failed or was refused; items the user chose not to replace are skipped silently.
class FileOps {
public:
    // How an entry is moved within a file system (std::filesystem::rename by default); a
    // move falls back to copying when it reports EXDEV.
    using RenameFunction = std::function<void(const std::filesystem::path& from,
                                              const std::filesystem::path& to, std::error_code& error)>;

    explicit FileOps(ui::Prompter* prompter = nullptr);
    void SetPrompter(ui::Prompter* prompter) { prompter_ = prompter; }
    void SetRename(RenameFunction rename) { rename_ = std::move(rename); }

    bool Copy(std::span<const std::filesystem::path> sources, const std::filesystem::path& folder,
              std::string* error = nullptr);
    bool Move(std::span<const std::filesystem::path> sources, const std::filesystem::path& folder,
              std::string* error = nullptr);
    // Gives an item a new name in its own folder; the new path, or nothing when refused or
    // failed.
    std::optional<std::filesystem::path> Rename(const std::filesystem::path& path, std::string_view newName,
                                                std::string* error = nullptr);
    bool MoveFolder(const std::filesystem::path& folder, const std::filesystem::path& into,
                    std::string* error = nullptr);

    // A name that stays in its folder: not empty, not "." or "..", no "/", "\" or NUL.
    static bool ValidNewName(std::string_view name);
    // Whether `path` is `folder` or lies below it (after resolving links of existing parts).
    static bool IsSameOrBelow(const std::filesystem::path& path, const std::filesystem::path& folder);

private:
    enum class Step { kDone, kSkipped, kFailed };
    Step Transfer(const std::filesystem::path& source, const std::filesystem::path& folder, bool move,
                  std::string* error);
    bool AskReplace(const std::filesystem::path& target);

    ui::Prompter* prompter_;
    RenameFunction rename_;
};

}  // namespace brisquel::controls
